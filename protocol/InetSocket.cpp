/*
 * Wraps one TCP socket descriptor shared by several threads. Each blocking call pins the
 * descriptor with AcquireFd and ReleaseFd, counting users under mutex_, while Close from another
 * thread shuts the socket down to wake those calls and leaves the final close to the last user.
 * usable_ mirrors whether the descriptor may still be used and is read without the lock by the
 * buffered paths of Receive and WaitReadable. Receive keeps a lazily allocated buffer so small
 * reads cost one recv and are then served from memory. Connect, Listen and Accept clear that
 * buffer and hand their new descriptor to Install.
 */
#include "protocol/InetSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kestrune {

namespace {

// A pending connect looks at the close request this often, so that a Close from another
// thread ends it even when the peer never answers.
constexpr int kConnectPollMs = 100;

void SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  // If the flags cannot be read the mode is left as it is.
  if (flags < 0) return;
  fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

void SetNoDelay(int fd) {
  // Messages are gathered before they are sent, so each send is a whole message that the
  // peer is waiting for; holding it back for coalescing only adds latency.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

InetSocket::InetSocket() = default;

// Close defers the close while calls still hold the descriptor; whatever descriptor is still set
// here is closed directly.
InetSocket::~InetSocket() {
  Close();
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// Refuses once a close has begun, so no new call starts on a dying descriptor; each successful
// call must be matched by one ReleaseFd.
int InetSocket::AcquireFd() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || closing_) return -1;
  ++users_;
  return fd_;
}

void InetSocket::ReleaseFd() {
  std::lock_guard lock(mutex_);
  // The last user out performs the deferred close and clears closing_, so a later Install finds
  // fd_ free.
  if (--users_ == 0 && closing_) {
    usable_.store(false);
    ::close(fd_);
    fd_ = -1;
    closing_ = false;
  }
}

bool InetSocket::Install(int fd) {
  std::lock_guard lock(mutex_);
  // The new descriptor is closed on refusal, so ownership passes to this object in both outcomes.
  if (fd_ >= 0) {  // a call on the previous socket is still finishing
    ::close(fd);
    return false;
  }
  fd_ = fd;
  closing_ = false;
  usable_.store(true);
  return true;
}

void InetSocket::ResetReceiveBuffer() {
  rxBegin_ = 0;
  rxEnd_ = 0;
}

void InetSocket::Close() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || closing_) return;
  usable_.store(false);
  ::shutdown(fd_, SHUT_RDWR);
  if (users_ == 0) {
    ::close(fd_);
    fd_ = -1;
  } else {
    closing_ = true;  // wakes the pending call; the last one out closes the descriptor
  }
}

bool InetSocket::IsOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0 && !closing_;
}

uint16_t InetSocket::LocalPort() const {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return 0;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

bool InetSocket::Connect(const InetAddress& address) {
  Close();
  ResetReceiveBuffer();
  // Non-blocking so the connect can be polled and abandoned on Close; it turns blocking again once
  // connected.
  const int newFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (newFd < 0) return false;
  if (!Install(newFd)) return false;
  const int fd = AcquireFd();
  if (fd < 0) return false;

  bool connected = false;
  const sockaddr_in& raw = address.Raw();
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS || errno == EINTR) {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (closing_) break;
      }
      pollfd p{fd, POLLOUT, 0};
      // The loop has no overall limit; it ends on writability, a poll error other than EINTR, or a
      // Close seen between polls at most 100 ms apart.
      const int ready = ::poll(&p, 1, kConnectPollMs);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      int error = 0;
      socklen_t length = sizeof error;
      // SO_ERROR carries the outcome of the asynchronous connect once the socket becomes writable.
      connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      break;
    }
  }
  if (connected) {
    SetBlocking(fd, true);
    SetNoDelay(fd);
  }
  ReleaseFd();
  if (!connected) Close();
  // A Close that arrived from another thread after connecting still makes the result false.
  return connected && IsOpen();
}

bool InetSocket::ConnectTo(const char* text, uint16_t port) {
  InetAddress address;
  if (address.Resolve(text, port) != 0) return false;
  return Connect(address);
}

bool InetSocket::Listen(uint16_t port, const InetAddress* address) {
  Close();
  ResetReceiveBuffer();
  const int newFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (newFd < 0) return false;
  int one = 1;
  // Address reuse lets a restarted listener bind a port still held by old connections; l_onoff 0
  // keeps close from waiting on unsent data.
  setsockopt(newFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  linger noLinger{0, 0};
  setsockopt(newFd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
  InetAddress local;
  if (address != nullptr) {
    local.Set(address->GetAddress(), port);
  } else {
    local.SetAny(port);
  }
  const sockaddr_in& raw = local.Raw();
  // The backlog is five pending connections.
  if (::bind(newFd, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) != 0 ||
      ::listen(newFd, 5) != 0) {
    ::close(newFd);
    return false;
  }
  return Install(newFd);
}

bool InetSocket::Accept(InetSocket& into, InetAddress* peer) {
  // The wait in accept ends with failure when another thread closes this listening socket.
  const int fd = AcquireFd();
  if (fd < 0) return false;
  sockaddr_in from{};
  int accepted = -1;
  for (;;) {
    socklen_t length = sizeof from;
    accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
    if (accepted >= 0 || errno != EINTR) break;
  }
  ReleaseFd();
  if (accepted < 0) return false;
  SetNoDelay(accepted);
  into.Close();
  into.ResetReceiveBuffer();
  if (!into.Install(accepted)) return false;
  // The peer address is written only on success.
  if (peer != nullptr) peer->SetRaw(from);
  return true;
}

int32_t InetSocket::Send(const void* buffer, int32_t length) {
  // A negative length means the buffer is zero-terminated text.
  if (length < 0) length = static_cast<int32_t>(std::strlen(static_cast<const char*>(buffer)));
  const int fd = AcquireFd();
  if (fd < 0) return -1;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int32_t sent = 0;
  int32_t result = 0;
  // Returns the full length, or on a would-block the bytes already sent (-2 when none), -1 on an
  // error, and the partial count if send returns 0.
  while (sent < length) {
    const ssize_t n = ::send(fd, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      result = sent > 0 ? sent : -2;
    } else if (n < 0) {
      result = -1;
    } else {
      result = sent;
    }
    ReleaseFd();
    return result;
  }
  ReleaseFd();
  return sent;
}

int32_t InetSocket::Receive(void* buffer, int32_t length) {
  if (length <= 0) return 0;
  // A closed socket reads nothing, not even what is still buffered.
  const uint32_t ready = rxEnd_ - rxBegin_;
  if (ready >= static_cast<uint32_t>(length)) {
    if (!usable_.load()) return -1;
    std::memcpy(buffer, rxBuffer_.get() + rxBegin_, static_cast<uint32_t>(length));
    rxBegin_ += static_cast<uint32_t>(length);
    return length;
  }
  const int fd = AcquireFd();
  if (fd < 0) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t got = 0;
  const uint32_t buffered = rxEnd_ - rxBegin_;
  if (buffered > 0) {
    const uint32_t take = buffered < static_cast<uint32_t>(length) ? buffered : static_cast<uint32_t>(length);
    std::memcpy(out, rxBuffer_.get() + rxBegin_, take);
    rxBegin_ += take;
    got = static_cast<int32_t>(take);
    if (got == length) {
      ReleaseFd();
      return got;
    }
  }
  if (!rxBuffer_) rxBuffer_ = std::make_unique<uint8_t[]>(kReceiveBufferBytes);
  int32_t result = 0;
  while (got < length) {
    const uint32_t need = static_cast<uint32_t>(length - got);
    ssize_t n;
    // Reads of at least a buffer's size go straight to the caller; smaller ones fill the buffer
    // and keep the surplus. For a 12-byte request and a recv of 100 bytes, 12 are copied, rxBegin_
    // becomes 12 and rxEnd_ 100, leaving 88 for later calls.
    if (need >= kReceiveBufferBytes) {
      n = ::recv(fd, out + got, need, 0);  // large reads go straight to the caller
    } else {
      n = ::recv(fd, rxBuffer_.get(), kReceiveBufferBytes, 0);
      if (n > 0) {
        const uint32_t take = static_cast<uint32_t>(n) < need ? static_cast<uint32_t>(n) : need;
        std::memcpy(out + got, rxBuffer_.get(), take);
        // The buffer was emptied before this loop, so its contents restart at offset 0.
        rxBegin_ = take;
        rxEnd_ = static_cast<uint32_t>(n);
        got += static_cast<int32_t>(take);
        continue;
      }
    }
    if (n > 0) {
      got += static_cast<int32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      // The shorter count tells the caller the peer closed; with nothing read yet this is 0.
      result = got;  // the peer closed
    } else if ((errno == EAGAIN || errno == EWOULDBLOCK) && got > 0) {
      result = got;
    } else {
      result = -1;
    }
    ReleaseFd();
    return result;
  }
  ReleaseFd();
  return got;
}

// 1 when readable, 0 on timeout, -1 on error or a closed socket; buffered bytes count as readable
// without a poll.
int InetSocket::WaitReadable(uint32_t milliseconds) {
  if (rxEnd_ > rxBegin_) return usable_.load() ? 1 : -1;
  const int fd = AcquireFd();
  if (fd < 0) return -1;
  // Checked again after pinning, as buffered bytes make a poll unnecessary.
  if (rxEnd_ > rxBegin_) {
    ReleaseFd();
    return 1;
  }
  // kWaitForever becomes poll's -1 (no limit); larger values are clamped to what poll's int
  // timeout can hold.
  const int timeout = milliseconds == kWaitForever ? -1
                      : milliseconds > static_cast<uint32_t>(INT_MAX) ? INT_MAX
                                                                      : static_cast<int>(milliseconds);
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, timeout);
  } while (ready < 0 && errno == EINTR);
  ReleaseFd();
  if (ready < 0) return -1;
  if (ready == 0) return 0;
  // A closed or failed connection counts as readable: the read that follows reports it.
  return 1;
}

}  // namespace kestrune
