// The output file that replaces its target only when whole: a file that is not whole is kept
// without ever replacing one, a FIFO or a device never makes Open wait, and the new file gets
// the mode and the name (link or not) the options ask for.
#include "foundation/AtomicOutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"

using namespace kestrune;

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;

mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

Result<> WriteText(AtomicOutputFile& file, const std::string& text) { return file.Write(text.data(), text.size()); }

// Each file cut short is kept under a name of its own; what stood anywhere stays as it was.
TEST(AtomicOutputFileTest, KeepPartialNeverReplacesAFile) {
  testsupport::ScratchDir scratch("atomic-output");
  const std::string target = scratch.Write("cue.ap3", "the user's file");
  const std::string named[] = {scratch.Path("cue-partial.ap3"), scratch.Path("cue-partial-2.ap3")};
  for (const std::string& expected : named) {
    AtomicOutputFile file;
    ASSERT_TRUE(file.Open(target));
    EXPECT_TRUE(file.TargetExisted());
    ASSERT_TRUE(WriteText(file, "part of " + expected));
    const Result<> kept = file.KeepPartial();
    ASSERT_TRUE(kept) << kept.Reason();
    EXPECT_EQ(file.KeptPath(), expected);
    EXPECT_EQ(ReadText(expected), "part of " + expected);
  }
  EXPECT_EQ(ReadText(target), "the user's file");

  // A new name takes the partial file, unless a file came there meanwhile.
  for (const bool cameMeanwhile : {false, true}) {
    const std::string fresh = scratch.Path(cameMeanwhile ? "late" : "fresh");
    AtomicOutputFile file;
    ASSERT_TRUE(file.Open(fresh));
    EXPECT_FALSE(file.TargetExisted());
    if (cameMeanwhile) scratch.Write("late", "came meanwhile");
    ASSERT_TRUE(WriteText(file, "partial"));
    ASSERT_TRUE(file.KeepPartial());
    EXPECT_EQ(file.KeptPath(), cameMeanwhile ? scratch.Path("late-partial") : fresh);
    EXPECT_EQ(ReadText(fresh), cameMeanwhile ? "came meanwhile" : "partial");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Dir()), {}), 6) << "a new file left behind";
}

// Open never waits: a FIFO nobody reads is refused, one that is read is written directly; a
// caller that takes regular files only refuses both.
TEST(AtomicOutputFileTest, SpecialFilesNeverBlock) {
  testsupport::ScratchDir scratch("atomic-output");
  const std::string fifo = scratch.Path("fifo.ap3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  AtomicOutputFile::Options regularOnly;
  regularOnly.writeSpecialFiles = false;

  AtomicOutputFile file;
  Result<> opened = file.Open(fifo);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.Reason(), "nothing reads from it");
  opened = file.Open(fifo, regularOnly);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.Reason(), "Not a regular file");
  EXPECT_FALSE(file.Open("/dev/null", regularOnly));

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  opened = file.Open(fifo);
  ASSERT_TRUE(opened) << opened.Reason();
  EXPECT_FALSE(file.Replaces());
  ASSERT_TRUE(WriteText(file, "through"));
  ASSERT_TRUE(file.Commit());
  char bytes[16] = {};
  EXPECT_EQ(::read(reader, bytes, sizeof bytes), 7);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo)) << "a FIFO is never replaced";
}

// The mode of what it replaces, of any new file, or the owner's alone; a link followed (the
// file it names replaced) or taken as a name.
TEST(AtomicOutputFileTest, ModesAndLinks) {
  testsupport::ScratchDir scratch("atomic-output");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const std::string shared = scratch.Write("shared", "old");
  ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
  const std::string link = scratch.Path("link");
  ASSERT_EQ(::symlink(shared.c_str(), link.c_str()), 0);
  AtomicOutputFile::Options ownerOnly;
  ownerOnly.ownerOnly = true;
  AtomicOutputFile::Options asName = ownerOnly;
  asName.followLinks = false;

  struct Case {
    const char* name;
    std::string target;
    AtomicOutputFile::Options options;
    std::string replaced;  // the file that gets the text
    mode_t mode;
    bool linkStays;
  };
  const Case cases[] = {
      {"new file", scratch.Path("new"), {}, scratch.Path("new"), mode_t(0666 & ~mask), true},
      {"through the link, keeping the mode", link, {}, shared, 0644, true},
      {"owner only", shared, ownerOnly, shared, 0600, true},
      {"the link as a name", link, asName, link, 0600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AtomicOutputFile file;
    const Result<> opened = file.Open(c.target, c.options);
    ASSERT_TRUE(opened) << opened.Reason();
    ASSERT_TRUE(WriteText(file, c.name));
    const Result<> committed = file.Commit();
    ASSERT_TRUE(committed) << committed.Reason();
    EXPECT_EQ(ReadText(c.replaced), c.name);
    EXPECT_EQ(Mode(c.replaced), c.mode);
    EXPECT_EQ(fs::is_symlink(link), c.linkStays);
  }
  EXPECT_EQ(ReadText(shared), "owner only") << "a link taken as a name leaves what it named";
}

}  // namespace
