// Runs kestrune-logger-sim as a child process and talks to it over loopback with the
// protocol's client pieces: log-in, archive lists per user, attach, index ranges, audio cut
// at frame-group boundaries, stopping a send, pings, the live archive, the client limit and
// the injected faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SimTestSupport.h"
#include "archivefile/Mp3CbrStream.h"
#include "credentials/LoginDigest.h"
#include "protocol/MessageCatalogue.h"
#include "segments/Mp3StreamFormat.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/Wait.h"

using namespace kestrune;

namespace fs = std::filesystem;
using namespace simtest;

namespace {

struct Segment {
  std::string archive;
  std::string file;  // name in the archive folder
  int64_t ticks;
  std::string mp3;  // fixture it is a copy of
};

class SimulatorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/sim-" + std::to_string(getpid());
    fs::remove_all(dir_);
    const std::string stereo = mp3fixture::Make("sim-44k-128", 44100, 2, 6.0, "--cbr -b 128");
    const std::string mono = mp3fixture::Make("sim-22k-32", 22050, 1, 4.0, "--cbr -b 32 -m m");
    const std::string longer = mp3fixture::Make("sim-44k-128-long", 44100, 2, 12.0, "--cbr -b 128");
    ASSERT_FALSE(stereo.empty() || mono.empty() || longer.empty()) << "sox or lame failed";
    segments_ = {
        {"Studio", "2026-01-10_10-00-00.mp3", LocalTicks(2026, 1, 10, 10, 0, 0), stereo},
        {"Studio", "2026-01-10_11-30-00_skim.mp3", LocalTicks(2026, 1, 10, 11, 30, 0), stereo},
        {"Studio", "2026-01-12_09-00-00.mp3", LocalTicks(2026, 1, 12, 9, 0, 0), longer},
        {"News", "2026-01-11_08-00-00.mp3", LocalTicks(2026, 1, 11, 8, 0, 0), mono},
    };
    for (const Segment& s : segments_) {
      fs::create_directories(Archives() + "/" + s.archive);
      fs::copy_file(s.mp3, Archives() + "/" + s.archive + "/" + s.file);
    }
    // Neither is a segment: both are skipped with a warning.
    WriteText(Archives() + "/Studio/notes.txt", "not audio");
    WriteText(Archives() + "/Studio/2026-01-13_09-00-00.mp3", "not audio either");
    WriteText(dir_ + "/users.txt", "# test users\nalice:secret\nBob:hunter2:News,Missing\n");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static std::string Archives() { return dir_ + "/archives"; }

  // The simulator on the test archives and users, with `extra` options.
  static std::unique_ptr<SimProcess> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--archives", Archives(), "--users", dir_ + "/users.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<SimProcess>(dir_, args);
  }

  // Reads messages until `id` arrives (skipping pings and chatter); false on anything else.
  static bool ReadUntil(SimClient& client, int id, Msg& out) {
    while (client.Next(out)) {
      if (out.id == id) return true;
      if (out.id != kPing && out.id != kStatus && out.id != kVersion) return false;
    }
    return false;
  }

  // Audio of one request: AudioBegin, then data up to AudioEnd (or AudioError).
  struct Audio {
    Msg begin;
    Msg end;
    std::vector<uint8_t> bytes;
    uint32_t largestPiece = 0;
  };
  static Audio ReadAudio(SimClient& client) {
    Audio audio;
    Msg m;
    while (client.Next(m)) {
      if (m.id == kAudioBegin || m.id == kAudioError) audio.begin = m;
      if (m.id == kAudioData) {
        audio.bytes.insert(audio.bytes.end(), m.data.begin(), m.data.end());
        audio.largestPiece = std::max<uint32_t>(audio.largestPiece, uint32_t(m.data.size()));
      }
      if (m.id == kAudioEnd || m.id == kAudioError) {
        audio.end = m;
        break;
      }
    }
    return audio;
  }

  static std::string dir_;
  static std::vector<Segment> segments_;
};

std::string SimulatorTest::dir_;
std::vector<Segment> SimulatorTest::segments_;

TEST_F(SimulatorTest, LogInChecksTheDigestAndListsTheUsersArchives) {
  auto sim = Start();
  struct Case {
    const char* user;
    const char* password;
    uint32_t code;
    std::vector<std::string> archives;
  };
  const Case cases[] = {
      {"alice", "secret", 0, {"News", "Studio"}},
      {"ALICE", "SECRET", 0, {"News", "Studio"}},  // the digest only sees lower case
      {"bob", "hunter2", 0, {"News"}},             // listed archives only; a missing one is left out
      {"alice", "wrong", 1, {}},
      {"nobody", "secret", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + ":" + c.password);
    SimClient client(sim->Port());
    ASSERT_EQ(client.Handshake(), HandshakeResult::kSuccess);
    Msg m;
    // Nothing is served before a successful log-in.
    ASSERT_TRUE(client.Server().ArchiveListRequest(1));
    ASSERT_TRUE(client.NextReply(m));
    EXPECT_EQ(m.id, kListBegin);
    EXPECT_NE(m.numbers[0], 0u);

    ASSERT_TRUE(client.Server().Connect(c.user, MakeLoginDigest(c.user, c.password).c_str()));
    ASSERT_TRUE(client.NextReply(m));
    ASSERT_EQ(m.id, kConnectResult);
    EXPECT_EQ(m.numbers[0], c.code);
    if (c.code != 0) {
      EXPECT_FALSE(m.text.empty());
      continue;
    }
    ASSERT_TRUE(client.Server().ArchiveListRequest(1));
    ASSERT_TRUE(client.NextReply(m));
    ASSERT_EQ(m.id, kListBegin);
    EXPECT_EQ(m.numbers[0], 0u);
    std::vector<std::string> names;
    while (client.NextReply(m) && m.id == kListItem) names.push_back(m.text);
    EXPECT_EQ(m.id, kListEnd);
    EXPECT_EQ(names, c.archives);
  }
  EXPECT_NE(sim->Log().find("Studio/notes.txt skipped"), std::string::npos);
  EXPECT_NE(sim->Log().find("2026-01-13_09-00-00.mp3 skipped"), std::string::npos);
  EXPECT_EQ(sim->Stop(), 0);
}

TEST_F(SimulatorTest, AttachAndIndexARange) {
  auto sim = Start();
  SimClient client(sim->Port());
  ASSERT_EQ(client.Handshake(), HandshakeResult::kSuccess);
  client.LogIn("bob", "hunter2");
  Msg m;
  // Not attached yet.
  ASSERT_TRUE(client.Server().IndexRequest(0, INT64_MAX));
  ASSERT_TRUE(client.NextReply(m));
  EXPECT_EQ(m.id, kIndexBegin);
  EXPECT_NE(m.numbers[0], 0u);
  client.Attach("Studio", 3);  // exists, but not Bob's
  client.Attach("Nowhere", 3);
  client.Attach("News");

  SimClient alice(sim->Port());
  alice.LogIn("alice", "secret");
  alice.Attach("Studio");
  struct Case {
    int64_t first, last;
    std::vector<size_t> expected;  // positions in segments_
  };
  const Case cases[] = {
      {segments_[0].ticks, segments_[2].ticks, {0, 1, 2}},        // both ends inclusive
      {segments_[0].ticks + 1, segments_[2].ticks - 1, {1}},       // starts only count
      {LocalTicks(2026, 1, 10, 0, 0, 0), LocalTicks(2026, 1, 11, 0, 0, 0), {0, 1}},
      {segments_[2].ticks, segments_[0].ticks, {}},                // reversed range: nothing
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(alice.Server().IndexRequest(c.first, c.last));
    ASSERT_TRUE(alice.NextReply(m));
    ASSERT_EQ(m.id, kIndexBegin);
    EXPECT_EQ(m.numbers[0], 0u);
    std::vector<Msg> items;
    while (alice.NextReply(m) && m.id == kIndexItem) items.push_back(m);
    EXPECT_EQ(m.id, kIndexEnd);
    ASSERT_EQ(items.size(), c.expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
      const Segment& s = segments_[c.expected[i]];
      EXPECT_EQ(int64_t(items[i].numbers[0]), s.ticks);
      EXPECT_EQ(items[i].numbers[2], s.file.find("_skim") != std::string::npos ? 1u : 0u);
      // 6 s at 44.1 kHz: whole frames of 26.12 ms, give or take the encoder's padding.
      EXPECT_NEAR(double(items[i].numbers[1]), s.mp3 == segments_[2].mp3 ? 12000 : 6000, 200);
    }
  }
}

TEST_F(SimulatorTest, AudioIsCutAtFrameGroupBoundaries) {
  auto sim = Start();
  SimClient client(sim->Port());
  client.LogIn("alice", "secret");
  struct Case {
    const char* archive;
    size_t segment;
    uint32_t offsetMs, lengthMs;
    int64_t skip, bytes;  // -1: the rest of the data
    uint32_t groupBytes;  // as the stream's frame sizes give it
  };
  // The length that reaches exactly the end of segment 0 from 1000 ms on, by the duration
  // the server announces in its index.
  Msg m;
  client.Attach("Studio");
  ASSERT_TRUE(client.Server().IndexRequest(segments_[0].ticks, segments_[0].ticks));
  ASSERT_TRUE(ReadUntil(client, kIndexBegin, m));
  ASSERT_TRUE(ReadUntil(client, kIndexItem, m));
  const uint32_t lengthToEnd = static_cast<uint32_t>(m.numbers[1]) - 1000;
  ASSERT_TRUE(ReadUntil(client, kIndexEnd, m)) << "one item only";
  const Case cases[] = {
      // 128 kbit/s at 44.1 kHz: groups of 417 bytes and 26.12 ms.
      {"Studio", 0, 1000, 500, 38 * 417, 20 * 417, 417},
      {"Studio", 0, 0, 0xFFFFFFFF, 0, -1, 417},
      {"Studio", 0, 5900, 5000, 225 * 417, -1, 417},  // longer than what is left
      // Exactly to the end: frames with padding make the data longer than its whole groups of
      // 417 bytes, and the stretch still ends with the last byte.
      {"Studio", 0, 1000, lengthToEnd, 38 * 417, -1, 417},
      // 32 kbit/s at 22.05 kHz (MPEG-2): groups of 104 bytes and 26.12 ms.
      {"News", 3, 2000, 1000, 76 * 104, 39 * 104, 104},
  };
  std::string attached = "Studio";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " offset " + std::to_string(c.offsetMs));
    if (attached != c.archive) client.Attach(c.archive);
    attached = c.archive;
    const Segment& s = segments_[c.segment];
    const std::vector<uint8_t> file = mp3fixture::ReadAll(s.mp3);
    const Result<Mp3CbrStream> scan = ScanMp3CbrStream(file);
    ASSERT_TRUE(scan) << scan.Reason();
    const Mp3CbrStream& stream = *scan;
    const int64_t bytes = c.bytes >= 0 ? c.bytes : int64_t(stream.dataBytes) - c.skip;

    ASSERT_TRUE(client.Server().AudioRequest(s.ticks, c.offsetMs, c.lengthMs));
    const Audio audio = ReadAudio(client);
    ASSERT_EQ(audio.begin.id, kAudioBegin) << audio.begin.text;
    ASSERT_EQ(audio.end.id, kAudioEnd);
    const Mp3StreamFormat format{uint16_t(stream.first.bitrateKbps), uint16_t(stream.first.sampleRate),
                                 stream.first.channelMode};
    const std::vector<uint64_t> begin = {uint64_t(s.ticks + (c.offsetMs + 500) / 1000 * kTicksPerSecond),
                                         format.bitrateCode, format.sampleRate, format.formatByte,
                                         format.GetSamplesPerFrame(), c.groupBytes, 0, 0};
    EXPECT_EQ(audio.begin.numbers, begin);
    EXPECT_LE(audio.largestPiece, 1100u);
    ASSERT_EQ(int64_t(audio.bytes.size()), bytes);
    EXPECT_TRUE(std::equal(audio.bytes.begin(), audio.bytes.end(),
                           file.begin() + std::ptrdiff_t(stream.dataOffset + size_t(c.skip))));
  }
}

TEST_F(SimulatorTest, AudioErrorsForWhatCannotBeSent) {
  auto sim = Start();
  SimClient client(sim->Port());
  client.LogIn("alice", "secret");
  ASSERT_TRUE(client.Server().AudioRequest(segments_[0].ticks, 0, 1000));  // before attaching
  EXPECT_EQ(ReadAudio(client).begin.id, kAudioError);
  client.Attach("Studio");
  struct Case {
    int64_t ticks;
    uint32_t offsetMs;
  };
  const Case cases[] = {
      {segments_[0].ticks + kTicksPerSecond, 0},  // no segment starts there
      {segments_[3].ticks, 0},                    // a segment of another archive
      {segments_[0].ticks, 7000},                 // beyond the end
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(client.Server().AudioRequest(c.ticks, c.offsetMs, 1000));
    const Audio audio = ReadAudio(client);
    ASSERT_EQ(audio.begin.id, kAudioError);
    EXPECT_NE(audio.begin.numbers[0], 0u);
    EXPECT_FALSE(audio.begin.text.empty());
  }
  // The connection is still good.
  ASSERT_TRUE(client.Server().AudioRequest(segments_[0].ticks, 5000, 1000));
  EXPECT_EQ(ReadAudio(client).end.id, kAudioEnd);
}

TEST_F(SimulatorTest, PongOrANewRequestStopsTheSendInProgress) {
  // 20 kB/s makes the 192 kB of the long segment take about ten seconds.
  auto sim = Start({"--audio-rate", "20"});
  SimClient client(sim->Port());
  client.LogIn("alice", "secret");
  client.Attach("Studio");
  ASSERT_TRUE(client.Server().AudioRequest(segments_[2].ticks, 0, 0xFFFFFFFF));
  Msg m;
  ASSERT_TRUE(ReadUntil(client, kAudioBegin, m));
  const uint64_t full = 12000 / 26 * 417;
  ASSERT_TRUE(client.Server().Pong());
  Audio stopped = ReadAudio(client);
  EXPECT_EQ(stopped.end.id, kAudioEnd);
  EXPECT_LT(stopped.bytes.size(), full / 2);

  ASSERT_TRUE(client.Server().AudioRequest(segments_[2].ticks, 0, 0xFFFFFFFF));
  ASSERT_TRUE(ReadUntil(client, kAudioBegin, m));
  ASSERT_TRUE(client.Server().AudioRequest(segments_[0].ticks, 5000, 500));
  Audio replaced = ReadAudio(client);
  EXPECT_EQ(replaced.end.id, kAudioEnd);
  EXPECT_LT(replaced.bytes.size(), full / 2);
  // Then the new request is carried out in full.
  const Audio next = ReadAudio(client);
  EXPECT_EQ(next.begin.id, kAudioBegin);
  EXPECT_EQ(next.bytes.size(), 20u * 417);
  EXPECT_NE(sim->WaitForLog("Pong stops the audio send"), "");
}

// A client that asks for audio and never reads leaves the server blocked in a send, or, where
// the system's socket buffers take the whole stretch, with all of it written and nobody reading;
// a stop still ends it.
TEST_F(SimulatorTest, StopsWhileASendIsBlocked) {
  auto sim = Start();
  SimClient client(sim->Port());
  client.LogIn("alice", "secret");
  client.Attach("Studio");
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(client.Server().AudioRequest(segments_[2].ticks, 0, 0xFFFFFFFF));
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    return testsupport::WaitUntilAThreadBlocksIn(sim->Pid(), "", testsupport::kSendCalls,
                                                 std::chrono::milliseconds(0)) ||
           sim->Log().find("audio end after") != std::string::npos;
  }));
  EXPECT_EQ(sim->Stop(), 0);
}

TEST_F(SimulatorTest, PingsComeAtTheIntervalAndTheirPongsLeaveAudioAlone) {
  auto sim = Start({"--ping-interval", "0.1", "--audio-rate", "400"});
  SimClient client(sim->Port());
  client.LogIn("alice", "secret");
  client.Attach("Studio");
  ASSERT_TRUE(client.Server().AudioRequest(segments_[2].ticks, 0, 0xFFFFFFFF));
  size_t bytes = 0;
  int pings = 0;
  Msg m;
  while (client.Next(m) && m.id != kAudioEnd) {
    if (m.id == kAudioData) bytes += m.data.size();
    if (m.id == kPing) {
      ++pings;
      ASSERT_TRUE(client.Server().Pong());
    }
  }
  ASSERT_EQ(m.id, kAudioEnd);
  const std::vector<uint8_t> file = mp3fixture::ReadAll(segments_[2].mp3);
  const Result<Mp3CbrStream> scan = ScanMp3CbrStream(file);
  ASSERT_TRUE(scan);
  const Mp3CbrStream& stream = *scan;
  EXPECT_EQ(bytes, stream.dataBytes);  // answered pings did not stop the send
  EXPECT_GE(pings, 2);
  // Pings keep coming while the client is idle.
  ASSERT_TRUE(ReadUntil(client, kPing, m));
}

TEST_F(SimulatorTest, LiveArchiveAnnouncesNewSegmentsToAttachedClients) {
  auto sim = Start({"--live-interval", "0.2", "--live-archive", "Studio"});
  SimClient attached(sim->Port());
  attached.LogIn("alice", "secret");
  attached.Attach("Studio");
  SimClient elsewhere(sim->Port());
  elsewhere.LogIn("alice", "secret");
  elsewhere.Attach("News");

  Msg item;
  ASSERT_TRUE(ReadUntil(attached, kIndexNewItem, item));
  const int64_t start = int64_t(item.numbers[0]);
  EXPECT_GT(start, segments_[2].ticks);
  EXPECT_GT(item.numbers[1], 0u);
  EXPECT_LE(item.numbers[1], 200u);
  Msg m;
  EXPECT_FALSE(elsewhere.Next(m, 500));  // not attached to the live archive: told nothing
  EXPECT_FALSE(elsewhere.Failed());

  // The new segment is in the index and has audio; more announcements keep coming meanwhile.
  auto nextReply = [&](Msg& out) {
    while (attached.Next(out))
      if (out.id != kIndexNewItem) return true;
    return false;
  };
  ASSERT_TRUE(attached.Server().IndexRequest(start, start));
  ASSERT_TRUE(nextReply(m));
  ASSERT_EQ(m.id, kIndexBegin);
  ASSERT_TRUE(nextReply(m));
  ASSERT_EQ(m.id, kIndexItem);
  EXPECT_EQ(int64_t(m.numbers[0]), start);
  ASSERT_TRUE(attached.Server().AudioRequest(start, 0, 0xFFFFFFFF));
  ASSERT_TRUE(nextReply(m));  // the index's end
  ASSERT_TRUE(nextReply(m));
  EXPECT_EQ(m.id, kAudioBegin);
}

TEST_F(SimulatorTest, ClientsBeyondTheLimitAreRefusedAtTheHandshake) {
  auto sim = Start({"--max-clients", "1"});
  auto first = std::make_unique<SimClient>(sim->Port());
  first->LogIn("alice", "secret");
  const std::string loggedIn = sim->WaitForLog("Connect user=alice ok");
  SimClient second(sim->Port());
  EXPECT_EQ(second.Handshake(), HandshakeResult::kExchangeFailed);
  EXPECT_NE(sim->WaitForLog("refused"), "");

  // Once the server has seen the first client go, its place is free.
  first.reset();
  ASSERT_NE(sim->WaitForLog(loggedIn.substr(0, loggedIn.find(':')) + ": disconnected"), "");
  EXPECT_EQ(SimClient(sim->Port()).Handshake(), HandshakeResult::kSuccess);
}

// Connections that never finish the handshake, or stop half-way through a request, neither
// count against the client limit nor stay: their time-outs end them. A log-in beyond the
// limit is refused with a result code.
TEST_F(SimulatorTest, SilentAndHalfSentConnectionsNeitherCountNorStay) {
  auto sim = Start({"--max-clients", "1", "--handshake-timeout", "0.5", "--request-timeout", "0.5"});
  std::vector<std::unique_ptr<DataTransportConnector>> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(DataTransportFactoryTCP::Instance().NewConnector());
    ASSERT_TRUE(silent.back()->ConnectTo(("127.0.0.1:" + std::to_string(sim->Port())).c_str(), 9020));
  }
  SimClient user(sim->Port());
  ASSERT_EQ(user.Handshake(), HandshakeResult::kSuccess);
  SimClient beyond(sim->Port());
  ASSERT_EQ(beyond.Handshake(), HandshakeResult::kSuccess);
  user.LogIn("alice", "secret");
  ASSERT_TRUE(beyond.Server().Connect("Bob", MakeLoginDigest("Bob", "hunter2").c_str()));
  Msg m;
  ASSERT_TRUE(beyond.NextReply(m));
  EXPECT_EQ(m.id, kConnectResult);
  EXPECT_EQ(m.numbers.at(0), 9u) << m.text;
  EXPECT_EQ(m.text, "The server connection limit was reached");

  // The server hangs up on each silent connection.
  for (auto& connection : silent) {
    ASSERT_GT(connection->WaitReadable(10'000), 0);
    char byte = 0;
    EXPECT_EQ(connection->Receive(&byte, 1), 0);
  }
  // A request whose identifier came but whose fields never do.
  const uint8_t connect = Id(ClientRequest::kConnect);
  beyond.Server().Device().Lock();
  ASSERT_TRUE(beyond.Server().Device().Write(&connect, 1));
  ASSERT_TRUE(beyond.Server().Device().Unlock());
  EXPECT_FALSE(beyond.Next(m, 10'000));
  EXPECT_TRUE(beyond.Failed());
  EXPECT_NE(sim->WaitForLog("the handshake not completed within 0.5 s"), "");
  EXPECT_NE(sim->WaitForLog("a request not completed within 0.5 s"), "");

  // The logged-in user was served throughout.
  ASSERT_TRUE(user.Server().ArchiveListRequest(1));
  ASSERT_TRUE(user.NextReply(m));
  EXPECT_EQ(m.id, kListBegin);
}

// Each fault breaks the conversation at its point; the client's decoder sees the failure.
TEST_F(SimulatorTest, InjectedFaultsEndTheConversation) {
  struct Case {
    const char* fault;
    int goodMessages;  // messages that still decode before the failure
    bool overflow;     // the failure is an over-long field
  };
  const Case cases[] = {
      {"close-after:2", 2, false},     // ConnectResult, ArchiveListBegin, then the end
      {"bad-tag-after:1", 1, false},
      {"bad-id-after:0", 0, false},
      {"long-text", 0, true},
      {"long-archive-name", 2, true},  // ConnectResult, ArchiveListBegin, then the item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    auto sim = Start({"--fault", c.fault});
    SimClient client(sim->Port());
    ASSERT_EQ(client.Handshake(), HandshakeResult::kSuccess);
    ASSERT_TRUE(client.Server().Connect("alice", MakeLoginDigest("alice", "secret").c_str()));
    ASSERT_TRUE(client.Server().ArchiveListRequest(1));
    Msg m;
    int good = 0;
    while (client.Next(m)) ++good;
    EXPECT_TRUE(client.Failed()) << "no failure within the wait";
    EXPECT_EQ(good, c.goodMessages);
    EXPECT_EQ(client.Overflowed(), c.overflow);
  }
}

TEST_F(SimulatorTest, OverLongAudioPiecesEndTheConversation) {
  auto sim = Start({"--fault", "long-audio"});
  SimClient client(sim->Port());
  client.LogIn("alice", "secret");
  client.Attach("Studio");
  ASSERT_TRUE(client.Server().AudioRequest(segments_[0].ticks, 0, 1000));
  Msg m;
  ASSERT_TRUE(ReadUntil(client, kAudioBegin, m));
  EXPECT_FALSE(client.Next(m));
  EXPECT_TRUE(client.Overflowed());
}

TEST_F(SimulatorTest, HandshakeFaults) {
  {
    auto sim = Start({"--fault", "bad-magic"});
    EXPECT_EQ(SimClient(sim->Port()).Handshake(), HandshakeResult::kMismatch);
  }
  auto sim = Start({"--fault", "stall-handshake"});
  auto connector = DataTransportFactoryTCP::Instance().NewConnector();
  ASSERT_TRUE(connector->ConnectTo(("127.0.0.1:" + std::to_string(sim->Port())).c_str(), 9020));
  const uint8_t hello[12] = {'I', 'R', 'P', 'C', 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(connector->Send(hello, 12), 12);
  EXPECT_EQ(connector->WaitReadable(500), 0);  // no reply, and the connection stays open
  // A stalled client does not keep the server from stopping.
  EXPECT_EQ(sim->Stop(), 0);
}

TEST_F(SimulatorTest, ChattyServerMixesInStatusAndVersion) {
  auto sim = Start({"--chatty", "--seed", "7"});
  SimClient client(sim->Port());
  client.LogIn("alice", "secret");
  client.Attach("Studio");
  int status = 0, version = 0, items = 0;
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(client.Server().IndexRequest(0, INT64_MAX));
    Msg m;
    while (client.Next(m) && m.id != kIndexEnd) {
      status += m.id == kStatus;
      version += m.id == kVersion;
      items += m.id == kIndexItem;
      if (m.id == kVersion) {
        EXPECT_EQ(m.numbers.size(), 4u);
      }
    }
    ASSERT_EQ(m.id, kIndexEnd);
  }
  EXPECT_EQ(items, 20 * 3);
  EXPECT_GT(status, 0);
  EXPECT_GT(version, 0);
}

TEST_F(SimulatorTest, RequestsWithoutFieldsAreAcceptedAndMalformedOnesEndTheConnection) {
  auto sim = Start();
  SimClient client(sim->Port());
  client.LogIn("alice", "secret");
  // Identifiers 1, 8 and 9 carry nothing; 3 is not a request.
  for (uint8_t id : {1, 8, 9}) {
    ServerEnc& enc = client.Server();
    enc.Device().Lock();
    ASSERT_TRUE(enc.Device().Write(&id, 1));
    ASSERT_TRUE(enc.Device().Unlock());
  }
  client.Attach("Studio");
  const uint8_t unused = 3;
  client.Server().Device().Lock();
  ASSERT_TRUE(client.Server().Device().Write(&unused, 1));
  ASSERT_TRUE(client.Server().Device().Unlock());
  Msg m;
  EXPECT_FALSE(client.Next(m));
  EXPECT_TRUE(client.Failed());
  EXPECT_NE(sim->WaitForLog("request 9 (no fields) accepted"), "");
}

}  // namespace
