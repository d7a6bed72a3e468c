/*
 * Tests InetAddress: the strict dotted-quad parser, Resolve's handling of ports, name length and
 * lookups through an injected lookup function, the localhost shortcut, and one real lookup of the
 * machine's own name.
 */
#include "protocol/InetAddress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace kestrune;

namespace {

struct DottedCase {
  const char* text;
  uint32_t expected;
};

TEST(InetAddressTest, DottedQuadParse) {
  const DottedCase cases[] = {
      {"10.0.0.5", 0x0A000005},       {"10.0.0.5:9020", 0x0A000005}, {"255.255.255.255", 0xFFFFFFFF},
      {"1.2.3.4x", 0x01020304},       {"1..2.3", 0x01000203},        {"1.2.3", 0},
      {"1.2.3.256", 0},               {"256.1.1.1", 0},              {"1.2.3.4.5", 0},
      {"1.2:80", 0},                  {"", 0},                       {"host.example", 0},
      {"0.0.0.0", 0},                 {"9999999999.1.1.1", 0},
  };
  for (const DottedCase& c : cases) EXPECT_EQ(InetAddress::ParseDottedQuad(c.text), c.expected) << c.text;
}

// Name lookups cannot reach a name server here, so a table stands in for it and records
// which names were asked for.
std::vector<std::string> g_lookedUp;
// Records each name and fails only for missing.example; every other name gets one fixed address,
// so a case's result shows whether the lookup or the parser produced it.
bool FakeLookup(const char* name, uint32_t* address) {
  g_lookedUp.emplace_back(name);
  if (std::string(name) == "missing.example") return false;
  *address = 0xC0000207;  // 192.0.2.7
  return true;
}

struct ResolveCase {
  std::string text;
  uint16_t port;
  int result;
  uint32_t address;
  uint16_t expectedPort;
  const char* lookedUp;  // null: no lookup expected
};

TEST(InetAddressTest, ResolveTable) {
  // 79 characters is the longest name handed to the lookup; an 80-character name is rejected
  // before any lookup.
  const std::string name79(79, 'h');
  const std::string name80(80, 'h');
  const ResolveCase cases[] = {
      {"10.0.0.5:9020", 80, 0, 0x0A000005, 9020, nullptr},
      {"10.0.0.5", 9020, 0, 0x0A000005, 9020, nullptr},
      {"logger.example", 9020, 0, 0xC0000207, 9020, "logger.example"},
      {"logger.example:9100", 9020, 0, 0xC0000207, 9100, "logger.example"},
      {"logger.example:0", 9020, -1, 0, 0, nullptr},
      {"logger.example:", 9020, -1, 0, 0, nullptr},
      {"logger.example", 0, -1, 0, 0, nullptr},
      {"1.2.3", 9020, 0, 0xC0000207, 9020, "1.2.3"},
      {"1.2.3.256", 9020, 0, 0xC0000207, 9020, "1.2.3.256"},
      {"1.2.3.4.5", 9020, 0, 0xC0000207, 9020, "1.2.3.4.5"},
      {"1.2:80", 9020, 0, 0xC0000207, 80, "1.2"},
      {"0.0.0.0:80", 9020, 0, 0xC0000207, 80, "0.0.0.0"},
      {"missing.example", 9020, -1, 0, 0, "missing.example"},
      {name79, 9020, 0, 0xC0000207, 9020, name79.c_str()},
      {name80, 9020, -1, 0, 0, nullptr},
      {"", 9020, -1, 0, 0, nullptr},
      {":9020", 9020, -1, 0, 0, nullptr},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.text);
    g_lookedUp.clear();
    InetAddress address;
    ASSERT_EQ(address.Resolve(c.text.c_str(), c.port, &FakeLookup), c.result);
    if (c.result == 0) {
      EXPECT_EQ(address.GetAddress(), c.address);
      EXPECT_EQ(address.GetPort(), c.expectedPort);
    }
    // An empty record means Resolve rejected the text before looking anything up; otherwise
    // exactly one lookup must have happened, for the host part with the port stripped.
    if (c.lookedUp == nullptr) {
      EXPECT_TRUE(g_lookedUp.empty());
    } else {
      EXPECT_EQ(g_lookedUp, std::vector<std::string>{c.lookedUp});
    }
  }
}

// "localhost" in any case is the loopback address itself, without a lookup: the machine's own
// name may map elsewhere (127.0.1.1 on Debian), where no loopback server listens.
TEST(InetAddressTest, LocalhostInAnyCaseIsLoopback) {
  for (const char* text : {"localhost:9020", "LocalHost:9020", "LOCALHOST:9020", "localhost"}) {
    SCOPED_TRACE(text);
    g_lookedUp.clear();
    InetAddress address;
    ASSERT_EQ(address.Resolve(text, 9020, &FakeLookup), 0);
    EXPECT_TRUE(g_lookedUp.empty());
    EXPECT_EQ(address.GetAddress(), 0x7F000001u);
    EXPECT_EQ(address.GetPort(), 9020);
  }
  // Only the whole name: a longer one is looked up.
  g_lookedUp.clear();
  InetAddress other;
  // Only an exact, case-insensitive "localhost" skips the lookup; this longer name must reach it.
  ASSERT_EQ(other.Resolve("localhost.example", 9020, &FakeLookup), 0);
  EXPECT_EQ(g_lookedUp, std::vector<std::string>{"localhost.example"});
}

// No lookup function is passed, so the system resolver is used; the host's own name should resolve
// to some nonzero address.
TEST(InetAddressTest, SystemLookupFindsOwnHostName) {
  char name[256] = {};
  // One byte is held back so the name stays zero-terminated even if gethostname truncates it.
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  InetAddress address;
  EXPECT_EQ(address.Resolve(name, 9020), 0);
  EXPECT_NE(address.GetAddress(), 0u);
}

}  // namespace
