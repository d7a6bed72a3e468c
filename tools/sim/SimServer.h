// The listening side of the simulator: accepts clients on the logger address, serves each on
// a thread of its own while fewer than the client limit are logged in (refusing the handshake
// otherwise), disconnects clients whose handshake or request stalls, grows the live archive
// on its timer, and stops everything on Stop.
// Failures: Start returns a reason when the address cannot be listened on.
// Threads: Start and Stop on the main thread; the accept loop, the live timer and one thread
// per client run inside.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/Result.h"
#include "protocol/DataTransport.h"
#include "tools/sim/SimSession.h"

namespace kestrune {

class SimServer {
 public:
  explicit SimServer(SimContext& context) : context_(context) {}
  ~SimServer() { Stop(); }
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  Result<> Start();
  uint16_t Port() const { return port_; }
  // Closes the listener and every connection and waits for all threads.
  void Stop();

 private:
  struct Client {
    std::unique_ptr<SimSession> session;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void LiveLoop();
  // Closes the sessions whose handshake or request has run past its time-out.
  void WatchdogLoop();
  static constexpr int kWatchdogMs = 100;
  void Refuse(std::unique_ptr<DataTransport> transport, uint32_t id);
  // Joins the threads of clients that have finished; under clientsMutex_.
  void ReapFinished();

  SimContext& context_;
  std::unique_ptr<DataTransportAcceptor> acceptor_;
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::thread liveThread_;
  std::thread watchdogThread_;
  std::mutex clientsMutex_;
  std::list<Client> clients_;
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::string liveArchive_;
};

// Resolves a HOST:PORT endpoint for listening (dotted quad or a host name, IPv4).
class InetAddress;
Result<> ResolveListenAddress(const SimEndpoint& endpoint, InetAddress& out);

}  // namespace kestrune
