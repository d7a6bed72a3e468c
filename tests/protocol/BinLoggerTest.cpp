/*
 * Tests the binary protocol log as the TCP socket drives it: a marker switches logging on, and an
 * Attach opens a log file named from the socket's LogId in the state home's log directory. ReadLog
 * reads that file back, and the tests check each record's type and bytes. They also check
 * owner-only permissions, timestamp order, and that a log stays open through lost connections and
 * through removal of the marker until Detach. A socket built with false writes no log at all, and
 * a bare BinLogger refuses writes while it is closed.
 */
#include "protocol/BinLogger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "ProtocolTestSupport.h"
#include "protocol/TCPSocket.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

// Keeps only the permission bits, so 0600 compares equal whatever the file type bits are; a failed
// stat is reported and yields 0 because st starts zeroed.
mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

std::vector<int32_t> Types(const std::vector<LogRecord>& records) {
  std::vector<int32_t> types;
  for (const LogRecord& r : records) types.push_back(r.type);
  return types;
}

// Reads the i-th little-endian 16-bit field, low byte first: bytes 0x2A 0x07 at i = 0 give 0x072A
// = 1834.
uint16_t Field(const LogRecord& r, int i) {
  return static_cast<uint16_t>(r.data[2 * i] | r.data[2 * i + 1] << 8);
}

// With no marker set, neither Attach nor Write creates anything, not even the log directory.
TEST(BinLoggerTest, NoMarkerNoFile) {
  ScopedStateHome state;
  LoopbackPair pair = LoopbackPair::Make();
  TCPSocket socket;
  socket.Attach(std::move(pair.client));
  EXPECT_TRUE(socket.Write("x", 1));
  socket.Detach();
  EXPECT_FALSE(std::filesystem::exists(state.LogDir()));
}

TEST(BinLoggerTest, RecordsOfOneConnectionAndOwnerOnlyFiles) {
  ScopedStateHome state;
  ASSERT_TRUE(BinLogger::SetMarker(true));
  EXPECT_EQ(Mode(state.LogDir()), 0700u);

  LoopbackPair pair = LoopbackPair::Make();
  TCPSocket socket;
  socket.Attach(std::move(pair.client));
  const std::string path = BinLogger::LogFilePath(socket.LogId());
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(std::filesystem::path(path).parent_path(), state.LogDir());
  EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("KestruneProtocolLog-", 0), 0u);

  // In order, this produces record type 1 for the byte written, type 2 for the two bytes read, and
  // types 3 and 4 for the two seeds.
  ASSERT_TRUE(socket.Write("\x05", 1));
  ASSERT_EQ(pair.server->Send("\x0e\x47", 2), 2);
  uint8_t read[2];
  ASSERT_TRUE(socket.Read(read, 2));
  socket.RecordSeeds(0x11223344, 0xAABBCCDD);
  socket.Detach();

  const auto records = ReadLog(path);
  // The first and last records are the 16-byte stamps written at open and at Detach, and they
  // bracket the traffic.
  ASSERT_EQ(Types(records), (std::vector<int32_t>{-15, 1, 2, 3, 4, -16}));
  for (int which : {0, 5}) {
    const LogRecord& stamp = records[static_cast<size_t>(which)];
    ASSERT_EQ(stamp.data.size(), 16u);
    EXPECT_GE(Field(stamp, 0), 2020);                      // year
    EXPECT_TRUE(Field(stamp, 1) >= 1 && Field(stamp, 1) <= 12);
    EXPECT_LE(Field(stamp, 2), 6);                          // day of the week
    EXPECT_TRUE(Field(stamp, 3) >= 1 && Field(stamp, 3) <= 31);
    EXPECT_LE(Field(stamp, 7), 999);                        // milliseconds
  }
  EXPECT_EQ(records[1].data, (std::vector<uint8_t>{0x05}));
  EXPECT_EQ(records[2].data, (std::vector<uint8_t>{0x0e, 0x47}));
  // Seeds are stored little-endian, so 0x11223344 becomes 44 33 22 11.
  EXPECT_EQ(records[3].data, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(records[4].data, (std::vector<uint8_t>{0xDD, 0xCC, 0xBB, 0xAA}));
  // Record times never go backwards across the whole file.
  for (size_t i = 1; i < records.size(); ++i) EXPECT_GE(records[i].ms, records[i - 1].ms);
}

// The seeds of a connection are recorded before its Attach opens the log: they land in the
// log still open from a lost connection, and nowhere after a stopped one.
TEST(BinLoggerTest, TwoConnectionsOfOneRunShareTheFile) {
  ScopedStateHome state;
  ASSERT_TRUE(BinLogger::SetMarker(true));
  TCPSocket socket;
  const std::string path = BinLogger::LogFilePath(socket.LogId());

  LoopbackPair first = LoopbackPair::Make();
  socket.Attach(std::move(first.client));
  first.server.reset();                  // connection lost: no Detach
  socket.RecordSeeds(1, 2);              // the second connection's seeds
  LoopbackPair second = LoopbackPair::Make();
  socket.Attach(std::move(second.client));
  socket.Detach();                       // stopped by the player
  socket.RecordSeeds(3, 4);              // not recorded: no log open
  LoopbackPair third = LoopbackPair::Make();
  socket.Attach(std::move(third.client));
  socket.Detach();

  // Seeds 1 and 2 follow the first open stamp because the lost connection left the log open, and
  // seeds 3 and 4 are absent. Every Attach after a Detach adds another stamp pair to the same
  // path.
  EXPECT_EQ(Types(ReadLog(path)), (std::vector<int32_t>{-15, 3, 4, -16, -15, -16, -15, -16}));
}

TEST(BinLoggerTest, MarkerRemovedKeepsAnOpenLogUntilClosed) {
  ScopedStateHome state;
  ASSERT_TRUE(BinLogger::SetMarker(true));
  TCPSocket socket;
  LoopbackPair first = LoopbackPair::Make();
  socket.Attach(std::move(first.client));
  // Removing the marker only stops new logs from opening; the current one stays open.
  ASSERT_TRUE(BinLogger::SetMarker(false));
  EXPECT_FALSE(BinLogger::MarkerPresent());
  LoopbackPair second = LoopbackPair::Make();
  socket.Attach(std::move(second.client));  // no new opening, the old one goes on
  ASSERT_TRUE(socket.Write("z", 1));
  socket.Detach();
  EXPECT_EQ(Types(ReadLog(BinLogger::LogFilePath(socket.LogId()))), (std::vector<int32_t>{-15, 1, -16}));
}

TEST(BinLoggerTest, ServerSideSocketsCanStayOutOfTheLog) {
  ScopedStateHome state;
  ASSERT_TRUE(BinLogger::SetMarker(true));
  LoopbackPair pair = LoopbackPair::Make();
  TCPSocket socket(false);
  socket.Attach(std::move(pair.server));
  ASSERT_TRUE(socket.Write("x", 1));
  socket.Detach();
  EXPECT_FALSE(std::filesystem::exists(BinLogger::LogFilePath(socket.LogId())));
}

TEST(BinLoggerTest, DirectoryFollowsTheStateHome) {
  ScopedStateHome state;
  EXPECT_EQ(BinLogger::LogDirectory(), state.LogDir());
  const char* home = std::getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  // A relative XDG_STATE_HOME is ignored, so the directory is the same as with the variable unset,
  // under HOME.
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_STATE_HOME", "relative/not/allowed", 1);
  EXPECT_EQ(BinLogger::LogDirectory(), "/home/someone/.local/state/kestrune");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(BinLogger::LogDirectory(), "/home/someone/.local/state/kestrune");
  // Restores HOME so later tests see the environment they started with.
  if (home != nullptr) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

TEST(BinLoggerTest, ClosedLoggerAndUnwritablePath) {
  ScopedStateHome state;
  BinLogger logger;
  EXPECT_FALSE(logger.WriteRecord(1, "x", 1));
  // Open does not create missing directories, and a failed Open leaves the logger closed.
  EXPECT_FALSE(logger.Open(state.Root() + "/no/such/dir/log.dat"));
  EXPECT_FALSE(logger.IsOpen());
  ASSERT_TRUE(logger.Open(state.Root() + "/log.dat"));
  EXPECT_TRUE(logger.WriteRecord(1, nullptr, 0));  // flushed to disk
  logger.Close();
  // Open and Close alone add the stamp pair around the single record.
  EXPECT_EQ(Types(ReadLog(state.Root() + "/log.dat")), (std::vector<int32_t>{-15, 1, -16}));
}

}  // namespace
