// One IPv4 socket address (address and port) and the resolution of the server address texts
// the user types ("host", "host:port", "a.b.c.d", "a.b.c.d:port").
// Failures come back as -1 (Resolve, SetLocalHost); nothing throws. Any thread; an object is
// used by one thread at a time.
#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace kestrune {

class InetAddress {
 public:
  // Looks up an IPv4 address for a host name; fills the address in host order on success.
  using HostLookup = bool (*)(const char* name, uint32_t* addressHostOrder);

  InetAddress();

  // Any local address with the given port.
  void SetAny(uint16_t port);
  // A 32-bit address in host order and a port.
  void Set(uint32_t addressHostOrder, uint16_t port);
  // The first IPv4 address of this machine's own host name; -1 when the name or its
  // lookup fails.
  int SetLocalHost(uint16_t port);
  // "host" or "host:port"; a port in the text replaces `port`. "localhost" in any case is
  // 127.0.0.1. 0 on success, -1 on failure.
  int Resolve(const char* text, uint16_t port);
  // The same with another host-name lookup (the default asks the system resolver for IPv4).
  int Resolve(const char* text, uint16_t port, HostLookup lookup);

  uint32_t GetAddress() const;  // host order
  uint16_t GetPort() const;     // host order

  const sockaddr_in& Raw() const { return address_; }
  void SetRaw(const sockaddr_in& raw) { address_ = raw; }

  // The address at the start of `text` as four dotted decimal numbers, first number in the
  // highest byte; 0 when the text does not start with one. Stops at a colon or at any
  // character that is neither a digit nor a dot.
  static uint32_t ParseDottedQuad(const char* text);
  // The system resolver restricted to IPv4.
  static bool LookupHostIPv4(const char* name, uint32_t* addressHostOrder);

  static constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1, host order

  // Host names of this length or longer are refused without a lookup.
  static constexpr size_t kMaxHostName = 80;

 private:
  sockaddr_in address_;
};

}  // namespace kestrune
