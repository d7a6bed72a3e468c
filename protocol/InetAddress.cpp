/*
 * Holds one IPv4 sockaddr_in in network byte order and fills it from a number, the machine's host
 * name or user-typed text; the getters convert back to host order. Resolve tries, in order: a port
 * after a colon, a dotted quad at the start of the text, the name "localhost", then the supplied
 * lookup function.
 */
#include "protocol/InetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kestrune {

InetAddress::InetAddress() {
  std::memset(&address_, 0, sizeof address_);
  address_.sin_family = AF_INET;
}

void InetAddress::SetAny(uint16_t port) { Set(INADDR_ANY, port); }

void InetAddress::Set(uint32_t addressHostOrder, uint16_t port) {
  address_.sin_family = AF_INET;
  address_.sin_addr.s_addr = htonl(addressHostOrder);
  address_.sin_port = htons(port);
}

int InetAddress::SetLocalHost(uint16_t port) {
  char name[256] = {};
  // Passing one byte less than the zeroed buffer keeps the name terminated even when it is
  // truncated.
  if (gethostname(name, sizeof name - 1) != 0) return -1;
  uint32_t address = 0;
  if (!LookupHostIPv4(name, &address)) return -1;
  Set(address, port);
  return 0;
}

uint32_t InetAddress::GetAddress() const { return ntohl(address_.sin_addr.s_addr); }

uint16_t InetAddress::GetPort() const { return ntohs(address_.sin_port); }

uint32_t InetAddress::ParseDottedQuad(const char* text) {
  uint32_t address = 0;
  uint32_t number = 0;
  int dots = 0;
  for (const char* p = text;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      number = number * 10 + static_cast<uint32_t>(c - '0');
      if (number > 255) return 0;
    } else if (c == '.') {
      if (++dots > 3) return 0;
      address = (address << 8) | number;
      number = 0;
    } else {
      break;  // colon, end of text or any other character
    }
  }
  if (dots != 3) return 0;
  return (address << 8) | number;
}

bool InetAddress::LookupHostIPv4(const char* name, uint32_t* addressHostOrder) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) return false;
  bool found = false;
  for (addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    // The first IPv4 entry with room for a full sockaddr_in wins; later entries are ignored.
    if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
      *addressHostOrder = ntohl(in->sin_addr.s_addr);
      found = true;
      break;
    }
  }
  // Releases the list whether or not an address was found.
  freeaddrinfo(result);
  return found;
}

int InetAddress::Resolve(const char* text, uint16_t port) {
  return Resolve(text, port, &InetAddress::LookupHostIPv4);
}

int InetAddress::Resolve(const char* text, uint16_t port, HostLookup lookup) {
  if (text == nullptr) return -1;
  const char* colon = std::strchr(text, ':');
  if (colon != nullptr) {
    // The number after the colon, kept to 16 bits as the port field holds it.
    uint16_t fromText = 0;
    for (const char* p = colon + 1; *p >= '0' && *p <= '9'; ++p)
      fromText = static_cast<uint16_t>(fromText * 10 + (*p - '0'));
    port = fromText;
  }
  // Zero is refused whether it was passed in or came from the text, so "host:" or "host:x" fails.
  if (port == 0) return -1;

  // The dotted-quad parser stops at the colon, so "a.b.c.d:port" is recognised here before any
  // lookup.
  const uint32_t dotted = ParseDottedQuad(text);
  if (dotted != 0) {
    Set(dotted, port);
    return 0;
  }

  // The host name is the text before any colon and must be 1 to 79 characters so it fits the
  // buffer with its terminator.
  const size_t nameLength = colon != nullptr ? static_cast<size_t>(colon - text) : std::strlen(text);
  if (nameLength == 0 || nameLength >= kMaxHostName) return -1;
  char name[kMaxHostName];
  std::memcpy(name, text, nameLength);
  name[nameLength] = '\0';

  // The loopback address itself: the machine's own name may map to another address (127.0.1.1
  // on Debian), where a server listening on loopback is not reached.
  if (strcasecmp(name, "localhost") == 0) {
    Set(kLoopback, port);
    return 0;
  }

  uint32_t address = 0;
  // Without a lookup function any name other than "localhost" fails.
  if (lookup == nullptr || !lookup(name, &address)) return -1;
  Set(address, port);
  return 0;
}

}  // namespace kestrune
