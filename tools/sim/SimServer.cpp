/*
 * Runs the listening side on threads of its own. Start resolves and opens the listener, then
 * starts the accept loop, the watchdog and, when a live interval is set, the live timer. The
 * accept loop gives each admitted connection a SimSession and a thread, kept in a std::list so the
 * element each thread refers to stays in place while others are added or reaped. stopMutex_,
 * stopping_ and the condition variable stopped_ let Stop end the loops promptly, and clientsMutex_
 * guards the client list that the accept loop, the watchdog and Stop share.
 */
#include "tools/sim/SimServer.h"

#include <random>

#include "foundation/TickCount.h"
#include "protocol/DataTransportTCP.h"
#include "protocol/Handshake.h"
#include "protocol/InetAddress.h"
#include "tools/sim/SimLog.h"

namespace kestrune {

Result<> ResolveListenAddress(const SimEndpoint& endpoint, InetAddress& out) {
  uint32_t address = InetAddress::ParseDottedQuad(endpoint.host.c_str());
  if (address == 0 && endpoint.host != "0.0.0.0" && !InetAddress::LookupHostIPv4(endpoint.host.c_str(), &address)) {
    return Failure{"cannot resolve '" + endpoint.host + "'"};
  }
  out.Set(address, endpoint.port);
  return {};
}

Result<> SimServer::Start() {
  InetAddress address;
  if (Result<> resolved = ResolveListenAddress(context_.options.listen, address); !resolved) return resolved;
  acceptor_ = DataTransportFactoryTCP::Instance().NewAcceptor();
  if (!acceptor_->Listen(context_.options.listen.port, &address)) {
    return Failure{"cannot listen on " + context_.options.listen.host + ":" +
                   std::to_string(context_.options.listen.port)};
  }
  // Read back from the listener, so with port 0 Port() reports the port actually chosen.
  port_ = acceptor_->GetLocalPort();
  if (context_.options.liveIntervalS > 0) {
    liveArchive_ = context_.options.liveArchive;
    if (liveArchive_.empty()) {
      const std::vector<std::string> names = context_.archives.Names();
      if (!names.empty()) liveArchive_ = names.front();
    }
    if (!context_.archives.Exists(liveArchive_)) {
      return Failure{"no live archive: '" + liveArchive_ + "' is not an archive"};
    }
    // The live archive is checked before any thread starts, so a bad name fails Start while no
    // thread is running.
    liveThread_ = std::thread([this] { LiveLoop(); });
  }
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  watchdogThread_ = std::thread([this] { WatchdogLoop(); });
  return {};
}

void SimServer::Stop() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  // stopping_ is set under stopMutex_ before the wake-up and before the listener closes, so the
  // waiting loops and the accept loop returning from Accept all see it and return.
  stopped_.notify_all();
  if (acceptor_) acceptor_->Close();
  if (acceptThread_.joinable()) acceptThread_.join();
  if (liveThread_.joinable()) liveThread_.join();
  if (watchdogThread_.joinable()) watchdogThread_.join();
  std::lock_guard lock(clientsMutex_);
  // Client threads are joined only after the accept, live and watchdog threads have ended, so
  // nothing else touches the list. Every session is closed first, which ends each connection
  // before the joins.
  for (Client& c : clients_) c.session->Close();
  for (Client& c : clients_)
    if (c.thread.joinable()) c.thread.join();
  clients_.clear();
}

void SimServer::ReapFinished() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->done.load()) {
      it->thread.join();
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

void SimServer::AcceptLoop() {
  std::random_device entropy;
  // With --seed the sessions' random choices repeat from run to run: the session with id 3 gets
  // seed + 3.
  const uint32_t seedBase = context_.options.seedGiven ? context_.options.seed : entropy();
  uint32_t nextId = 1;
  for (;;) {
    InetAddress peer;
    std::unique_ptr<DataTransport> transport = acceptor_->Accept(&peer);
    {
      std::lock_guard stopLock(stopMutex_);
      if (stopping_) return;
    }
    if (!transport) {
      // Out of descriptors or a connection that went away while queued: try again shortly.
      SimLog("warning: accepting a connection failed");
      SleepMs(100);
      continue;
    }
    const uint32_t id = nextId++;
    std::lock_guard lock(clientsMutex_);
    // Finished clients are joined here, before the limit check, so the list does not grow with
    // ended sessions.
    ReapFinished();
    // Only logged-in clients count: connections that never log in (or never finish the
    // handshake) cannot lock users out, and their time-outs end them.
    if (context_.loggedInClients.load() >= context_.options.maxClients) {
      Refuse(std::move(transport), id);
      continue;
    }
    context_.activeClients.fetch_add(1);
    Client& client = clients_.emplace_back();
    client.session = std::make_unique<SimSession>(context_, std::move(transport), id, seedBase + id);
    client.thread = std::thread([this, &client] {
      client.session->Run();
      context_.activeClients.fetch_sub(1);
      // done is set as the thread's last step, so ReapFinished joins a thread that is about to
      // end.
      client.done.store(true);
    });
  }
}

void SimServer::Refuse(std::unique_ptr<DataTransport> transport, uint32_t id) {
  SimLog("client %u: refused, %u clients are logged in already", id, context_.options.maxClients);
  // Take the hello first, so the client sees the connection end where the reply should be.
  uint8_t hello[kHandshakeBlockBytes];
  if (transport->WaitReadable(200) > 0) (void)transport->Receive(hello, kHandshakeBlockBytes);
  transport->Close();
}

void SimServer::WatchdogLoop() {
  std::unique_lock lock(stopMutex_);
  // Checks every 100 ms. stopMutex_ is released during the scan, so Stop is never held up by it.
  while (!stopped_.wait_for(lock, std::chrono::milliseconds(kWatchdogMs), [this] { return stopping_; })) {
    lock.unlock();
    {
      std::lock_guard clients(clientsMutex_);
      for (Client& c : clients_)
        if (!c.done.load()) c.session->CloseIfOverdue();
    }
    lock.lock();
  }
}

void SimServer::LiveLoop() {
  const auto period = std::chrono::microseconds(static_cast<int64_t>(context_.options.liveIntervalS * 1e6));
  // next advances by whole periods from the start, so the schedule does not drift by the time each
  // append takes. A 2.5 s interval adds a 2500 ms segment every 2.5 s.
  auto next = std::chrono::steady_clock::now() + period;
  std::unique_lock lock(stopMutex_);
  for (;;) {
    if (stopped_.wait_until(lock, next, [this] { return stopping_; })) return;
    next += period;
    SimSegment added;
    const uint32_t lengthMs = static_cast<uint32_t>(context_.options.liveIntervalS * 1000);
    if (context_.archives.AppendLive(liveArchive_, lengthMs, added)) {
      SimLog("live: %s gained segment %s (%u ms)", liveArchive_.c_str(), TicksText(added.startTicks).c_str(),
             added.durationMs);
    } else {
      SimLog("live: %s has no segment with audio to replay; nothing added", liveArchive_.c_str());
    }
  }
}

}  // namespace kestrune
