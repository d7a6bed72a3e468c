#include "desktop/DesktopFiles.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/desktop/DesktopTestSupport.h"

using namespace kestrune;

namespace {

using desktoptest::ScratchDesktop;

struct ExecCase {
  std::string path;
  std::optional<std::string> exec;  // as it stands in the file
};

TEST(DesktopFiles, ExecArgumentQuotesAndEscapesWhatItMust) {
  const ExecCase cases[] = {
      {"/usr/bin/kestrune-player", "/usr/bin/kestrune-player"},
      {"/opt/100%/player", "/opt/100%%/player"},
      {"/home/a b/player", "\"/home/a b/player\""},
      {"/home/it's/player", "\"/home/it's/player\""},
      // Escaped for the quotes, and that backslash once more for the key file's string.
      {"/x/$HOME/p", "\"/x/\\\\$HOME/p\""},
      {"/x/\"q\"/p", "\"/x/\\\\\"q\\\\\"/p\""},
      {"/x/`id`/p", "\"/x/\\\\`id\\\\`/p\""},
      {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
      {"/x/Bühne/p", "/x/Bühne/p"},
      {"", std::nullopt},
      {"/x/line\nbreak", std::nullopt},
      {"/x/tab\there", std::nullopt},
      {"/x/\x7f", std::nullopt},
      {"/x/\xff\xfe", std::nullopt},
      {"/x/\xc3", std::nullopt},          // cut short
      {"/x/\xc0\xaf", std::nullopt},      // over-long "/"
      {"/x/\xc2\x85", std::nullopt},      // a C1 line break
      {"/x/\xed\xa0\x80", std::nullopt},  // a surrogate
  };
  for (const ExecCase& c : cases) EXPECT_EQ(DesktopFiles::ExecArgument(c.path), c.exec) << c.path;
}

// What a reader of desktop entries makes of the Exec key: File::DesktopEntry (the library under
// mimeopen) expands it into the arguments it would run, one a line. The entry takes URLs (%u):
// a file comes as a file:// URL, which the player's command line turns back into the path.
std::string ParsedExec(const ScratchDesktop& desktop, const std::string& entryPath) {
  const ChildCommandResult result = desktop.Tool(
      {"perl", "-MFile::DesktopEntry", "-e",
       "print join(qq{\\n}, File::DesktopEntry->new_from_file($ARGV[0])->parse_Exec($ARGV[1])), qq{\\n}",
       entryPath, "/music/a b.ap3"});
  EXPECT_TRUE(result.Succeeded()) << result.output;
  return result.output;
}

TEST(DesktopFiles, EntryForAnyProgramPathValidatesAndStartsThatProgram) {
  ScratchDesktop desktop;
  const std::string folders[] = {"plain", "with blank", "odd $HOME `x` \"q\" 'a' 100% #;&|<>~()*?", "back\\slash"};
  for (const std::string& folder : folders) {
    const auto program = ScratchDesktop::MakeProgram(desktop.Dir() / folder / "kestrune-player");
    const std::optional<std::string> entry = DesktopFiles::DesktopEntryFor(program);
    ASSERT_TRUE(entry) << folder;
    const std::string entryPath = desktop.Scratch().Write("org.kestrune.ArchivePlayer.desktop", *entry);
    const ChildCommandResult validation = desktop.Tool({"desktop-file-validate", entryPath});
    EXPECT_TRUE(validation.Succeeded()) << folder << ":\n" << validation.output << *entry;
    EXPECT_EQ(ParsedExec(desktop, entryPath), program.string() + "\nfile:///music/a%20b.ap3\n") << folder;
  }
  EXPECT_FALSE(DesktopFiles::DesktopEntryFor("relative/kestrune-player"));
  EXPECT_FALSE(DesktopFiles::DesktopEntryFor("/x/line\nbreak"));
}

TEST(DesktopFiles, InstalledEntryStartsThePlayerFromThePath) {
  ScratchDesktop desktop;
  const std::string entryPath =
      std::string(KESTRUNE_SOURCE_DIR) + "/resources/desktop/org.kestrune.ArchivePlayer.desktop";
  EXPECT_EQ(ParsedExec(desktop, entryPath), "kestrune-player\nfile:///music/a%20b.ap3\n");
  EXPECT_EQ(testsupport::ReadText(entryPath), DesktopFiles::kDesktopEntry);
}

}  // namespace
