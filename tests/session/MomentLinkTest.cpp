#include "session/MomentLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "session/DateRange.h"
#include "session/MomentTime.h"

using namespace kestrune;

namespace {

// 2026-12-01 09:00:03.250 UTC.
constexpr int64_t kMoment = 1'796'115'603'250;

TEST(MomentTimeTest, UtcTextsReadBackAndRefuseWhatIsNoTime) {
  EXPECT_EQ(moment_time::FormatUtc(kMoment), "2026-12-01T09:00:03.250Z");
  EXPECT_EQ(moment_time::FormatUtc(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(moment_time::ParseUtc("2026-12-01T09:00:03.250Z"), kMoment);
  EXPECT_EQ(moment_time::ParseUtc("2026-12-01T09:00:03.25Z"), kMoment);
  EXPECT_EQ(moment_time::ParseUtc("2026-12-01T09:00:03Z"), kMoment - 250);
  EXPECT_EQ(moment_time::ParseUtc("2024-02-29T00:00:00.000Z"), int64_t{1'709'164'800'000});
  for (const char* bad :
       {"", "2026-12-01T09:00:03.250", "2026-12-01 09:00:03.250Z", "2026-12-01T09:00:03.Z", "2026-12-01T09:00:03.2500Z",
        "2026-13-01T09:00:03Z", "2025-02-29T09:00:03Z", "2026-12-01T24:00:00Z", "2026-12-01T09:60:00Z",
        "2026-12-01T09:00:60Z", "+026-12-01T09:00:03Z", "2026-12-01T09:00:03Z ", "2026-1-01T09:00:03Z"}) {
    EXPECT_FALSE(moment_time::ParseUtc(bad)) << bad;
  }
}

TEST(MomentTimeTest, LocalTextsAreTheFilesDates) {
  const int64_t local = LocalDateTime({2026, 12, 1}, 10, 30, 4) * 1000 + 500;
  EXPECT_EQ(moment_time::ParseLocal("2026-12-01 10:30:04.5"), local);
  EXPECT_EQ(moment_time::ParseLocal("2026-12-01 10:30:04.500"), local);
  EXPECT_EQ(moment_time::ParseLocal("2026-12-01 10:30:04"), local - 500);
  EXPECT_EQ(moment_time::FormatLocal(local), "2026-12-01 10:30:04.500");
  for (const char* bad : {"2026-12-01T10:30:04", "2026-12-01 10:30", "2026-02-30 10:30:04", "1899-12-31 10:30:04",
                          "2026-12-01 10:30:04.", "2026-12-01 10:30:04.5Z"}) {
    EXPECT_FALSE(moment_time::ParseLocal(bad)) << bad;
  }
}

TEST(MomentLinkTest, WritesEscapedPartsThatReadBackAsTheyWere) {
  MomentLink link{"logger.example:9020", "Studio A", kMoment};
  EXPECT_EQ(link.Format(), "kestrune://logger.example:9020/Studio%20A?t=2026-12-01T09:00:03.250Z");
  const MomentLink odd[] = {
      {"127.0.0.1", "Caf\xc3\xa9/B%&#+", kMoment},
      {"LOGGER", "~x_y-z.", kMoment / 1000 * 1000},
  };
  for (const MomentLink& written : odd) {
    const Result<MomentLink> read = MomentLink::Parse(written.Format());
    ASSERT_TRUE(read) << written.Format() << ": " << read.Reason();
    EXPECT_EQ(read->server, written.server);
    EXPECT_EQ(read->archive, written.archive);
    EXPECT_EQ(read->momentMs, written.momentMs);
  }
  // The scheme in any case; the moment to the second or a tenth.
  const auto upper = MomentLink::Parse("KESTRUNE://logger/Studio?t=2026-12-01T09:00:03.2Z");
  ASSERT_TRUE(upper) << upper.Reason();
  EXPECT_EQ(upper->momentMs, kMoment - 50);
  EXPECT_TRUE(MomentLink::IsLink("Kestrune:anything"));
  EXPECT_FALSE(MomentLink::IsLink("/home/anna/kestrune:x.apcf"));
}

struct Hostile {
  std::string link;
  std::string says;  // part of the reason given
};

TEST(MomentLinkTest, RefusesHostileLinksWithAReason) {
  const std::string tail = "?t=2026-12-01T09:00:03.250Z";
  const Hostile cases[] = {
      {"kestrune://logger/" + std::string(2100, 'a') + tail, "longer than 2048"},
      {"https://logger/Studio" + tail, "not a kestrune://"},
      {"kestrune:logger/Studio" + tail, "not a kestrune://"},
      {"kestrune://anna@logger/Studio" + tail, "user"},
      {"kestrune://anna:secret@logger/Studio" + tail, "user"},
      {"kestrune://anna%40logger/Studio" + tail, "user"},
      {"kestrune://logger/Stu%0Adio" + tail, "control"},
      {"kestrune://logger/Stu\ndio" + tail, "control"},
      {"kestrune://logger/Stu dio" + tail, "blanks"},
      {"kestrune://logger/Studio%3F" + tail, "second \"?\""},
      {"kestrune://logger/Studio" + tail + "?x", "second \"?\""},
      {"kestrune://logger/Studio?t=2026-12-01T09:00:03.250Z%3F", "second \"?\""},
      {"kestrune://logger/Studio%zz" + tail, "broken %-escape"},
      {"kestrune://logger/Studio%4" + tail, "broken %-escape"},
      {"kestrune://logger/" + tail, "no archive"},
      {"kestrune://logger" + tail, "no archive"},
      {"kestrune://logger/" + std::string(32, 'a') + tail, "longer than the server accepts (31 bytes)"},
      {"kestrune:///Studio" + tail, "no server"},
      {"kestrune://logger/Studio/extra" + tail, "more than a server and an archive"},
      {"kestrune://logger/Studio" + tail + "#x", "more than a server"},
      {"kestrune://log%2Fger/Studio" + tail, "no host name"},
      {"kestrune://logger:0/Studio" + tail, "port"},
      {"kestrune://logger:65536/Studio" + tail, "port"},
      {"kestrune://logger:/Studio" + tail, "port"},
      {"kestrune://logger/Studio", "no moment"},
      {"kestrune://logger/Studio?t=2026-12-01T09:00:03.250Z&u=1", "no moment"},
      {"kestrune://logger/Studio?t=yesterday", "no UTC time"},
      {"kestrune://logger/Studio?t=9999-12-31T23:59:59.999Z", "outside the years"},
      {"kestrune://logger/Studio?t=1970-01-01T00:00:00.000Z", "outside the years"},
  };
  for (const Hostile& c : cases) {
    const Result<MomentLink> parsed = MomentLink::Parse(c.link);
    EXPECT_FALSE(parsed) << c.link;
    EXPECT_NE(parsed.Reason().find(c.says), std::string::npos) << c.link << ": " << parsed.Reason();
  }
}

TEST(MomentLinkTest, ServerAddressesCompareByHostAndPort) {
  EXPECT_TRUE(SameServerAddress("Logger.Example", "logger.example:9020"));
  EXPECT_TRUE(SameServerAddress("127.0.0.1:9100", "127.0.0.1:9100"));
  EXPECT_FALSE(SameServerAddress("logger:9100", "logger"));
  EXPECT_FALSE(SameServerAddress("logger.example", "logger.example.evil"));
}

}  // namespace
