// The email job from the profile (defaults, the scrambled password, the attachment folder, the
// CA file), the per-user attachment folder and the creation of the attachment in it.
#include "mail/EmailJob.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "archivefile/CKestruneFileWriter.h"
#include "credentials/TextScrambler.h"
#include "foundation/MemorySettings.h"
#include "mail/EmailSendWorker.h"
#include "mail/EmailTempFolder.h"
#include "tests/mail/EmailTestSupport.h"

using namespace kestrune;

namespace {

using emailtest::ReadText;
using emailtest::WriteText;
namespace fs = std::filesystem;

// TMPDIR and KESTRUNE_CA_FILE pointed at the test's own for the test's length.
class EmailJobTest : public testing::Test {
 protected:
  // Saves both variables first so TearDown can put them back. TMPDIR gets a trailing slash so the
  // default-folder test can see it dropped, and the CA file is unset so the defaults carry none.
  void SetUp() override {
    Keep("TMPDIR", savedTmp_);
    Keep("KESTRUNE_CA_FILE", savedCa_);
    ::setenv("TMPDIR", (scratch_.Path("tmp") + "/").c_str(), 1);
    ::unsetenv("KESTRUNE_CA_FILE");
    // The folder named by TMPDIR must exist for the per-user folder to be made inside it.
    fs::create_directories(scratch_.Path("tmp"));
  }
  void TearDown() override {
    Restore("TMPDIR", savedTmp_);
    Restore("KESTRUNE_CA_FILE", savedCa_);
  }

  // Expected per-user folder, "kestrune-" plus the effective uid directly under the scratch tmp,
  // with no doubled slash.
  std::string OwnFolder() const { return scratch_.Path("tmp/kestrune-") + std::to_string(::geteuid()); }

  // Keeps the permission bits together with setuid, setgid and sticky. lstat reports a link
  // itself, not its target.
  static unsigned Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  testsupport::ScratchDir scratch_{"email-job"};

 private:
  // An unset variable leaves saved empty, so Restore unsets it instead of setting an empty string.
  static void Keep(const char* name, std::optional<std::string>& saved) {
    const char* value = std::getenv(name);
    if (value != nullptr) saved = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved) {
      ::setenv(name, saved->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> savedTmp_;
  std::optional<std::string> savedCa_;
};

// The leftover server is gone, so loading replaces every SMTP field rather than merging. Defaults
// are port 25, format 1 and all eight editable flags on. The per-user folder is created with mode
// 0700, and nothing is written back to the profile.
TEST_F(EmailJobTest, EmptyProfileGivesTheDefaults) {
  MemorySettings settings;
  EmailJob job;
  job.smtp.smtpServer = "left over";
  std::string folderInError;
  ASSERT_TRUE(LoadEmailJob(settings, job, folderInError));
  EXPECT_EQ(folderInError, "");
  EXPECT_EQ(job.smtp, EmailSmtpSettings());
  EXPECT_EQ(job.smtp.smtpPort, 25);
  EXPECT_EQ(job.subject, "Kestrune audio email");
  EXPECT_EQ(job.saveFormat, 1);
  EXPECT_EQ(job.editable, (EmailEditableFlags{true, true, true, true, true, true, true, true}));
  EXPECT_EQ(job.tempFolder, OwnFolder()) << "the trailing slash of TMPDIR goes";
  EXPECT_EQ(Mode(job.tempFolder), 0700u);
  EXPECT_EQ(job.caFile, "");
  EXPECT_FALSE(settings.Contains("Email", "SmtpPort")) << "reading writes nothing";
}

// UseSSL is stored as 1. The password is stored only as the PC-key scramble, so the typed text
// does not appear in it.
TEST_F(EmailJobTest, StoredSettingsComeBackAndThePasswordIsNeverStoredAsTyped) {
  MemorySettings settings;
  EmailSmtpSettings smtp;
  smtp.smtpServer = "smtp.example.com";
  smtp.smtpPort = 587;
  smtp.useSsl = true;
  smtp.userName = "mailer";
  smtp.password = "mail pass";
  smtp.fromName = "Logger Desk";
  smtp.fromAddress = "logger@example.com";
  smtp.replyTo = "desk@example.com";
  ASSERT_TRUE(StoreEmailSettings(settings, smtp, "smtp.example.com"));
  EXPECT_EQ(settings.GetInt("Email", "UseSSL", -1), 1);
  const std::string stored = settings.GetString("Email", "UserPass", "");
  EXPECT_EQ(stored.find("mail"), std::string::npos);
  TextScrambler underPcKey;
  underPcKey.SetPcKey();
  EXPECT_EQ(stored, underPcKey.Scramble("mail pass"));

  ASSERT_TRUE(settings.WriteString("Email", "Subject", "Morning show"));
  ASSERT_TRUE(settings.WriteInt("Email", "SaveFormat", 0));
  ASSERT_TRUE(settings.WriteInt("Email", "SmtpTimeout", 5));
  // The trailing slash of TempFolder is dropped on load, and the chosen folder replaces the
  // per-user one.
  ASSERT_TRUE(settings.WriteString("Email", "TempFolder", scratch_.Path("chosen/")));
  ::setenv("KESTRUNE_CA_FILE", "/etc/private-ca.pem", 1);
  EmailJob job;
  std::string folderInError;
  ASSERT_TRUE(LoadEmailJob(settings, job, folderInError));
  EXPECT_EQ(job.smtp, smtp);
  EXPECT_EQ(job.credentialHost, "smtp.example.com");
  EXPECT_EQ(job.smtpTimeoutSeconds, 5u);
  EXPECT_EQ(job.subject, "Morning show");
  EXPECT_EQ(job.saveFormat, 0);
  EXPECT_EQ(job.tempFolder, scratch_.Path("chosen")) << "TempFolder replaces the folder";
  EXPECT_EQ(job.caFile, "/etc/private-ca.pem");

  // A password stored in the clear (or for another machine) does not come back as typed.
  ASSERT_TRUE(settings.WriteString("Email", "UserPass", "mail pass"));
  // 70000 lies above the largest port, 65535, so it reads as 25. A clear-text UserPass does not
  // unscramble to the typed password and loads as empty.
  ASSERT_TRUE(settings.WriteInt("Email", "SmtpPort", 70000));
  ASSERT_TRUE(LoadEmailJob(settings, job, folderInError));
  EXPECT_EQ(job.smtp.password, "");
  EXPECT_EQ(job.smtp.smtpPort, 25) << "a port that cannot be reads as the default";

  // The log-in belongs to the server stored with it; a profile from before the host was kept
  // has only the server.
  ASSERT_TRUE(StoreEmailSettings(settings, smtp, "old.example.com"));
  ASSERT_TRUE(LoadEmailJob(settings, job, folderInError));
  EXPECT_EQ(job.credentialHost, "old.example.com");
  EXPECT_EQ(EmailServerOf(job).password, "") << "sent to smtp.example.com";
  MemorySettings older;
  ASSERT_TRUE(older.WriteString("Email", "SmtpServer", "smtp.example.com"));
  ASSERT_TRUE(older.WriteString("Email", "UserPass", underPcKey.Scramble("mail pass")));
  ASSERT_TRUE(LoadEmailJob(older, job, folderInError));
  EXPECT_EQ(job.credentialHost, "smtp.example.com");
  EXPECT_EQ(EmailServerOf(job).password, "mail pass");
}

// A missing folder is created with mode 0700, and one of ours with a wider mode is narrowed to
// 0700.
TEST_F(EmailJobTest, AttachmentFolderIsPrivate) {
  const std::string folder = OwnFolder();
  // Missing: made with mode 0700.
  ASSERT_TRUE(PrepareEmailTempFolder(folder));
  EXPECT_EQ(Mode(folder), 0700u);
  // Ours with a wider mode: narrowed.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_TRUE(PrepareEmailTempFolder(folder));
  EXPECT_EQ(Mode(folder), 0700u);

  // Not ours, a link to a folder, a file: refused, and left as found.
  if (::geteuid() == 0) {  // only root can give a folder away (CI runs as root)
    const std::string other = scratch_.Path("other");
    fs::create_directories(other);
    ASSERT_EQ(::chown(other.c_str(), 65534, static_cast<gid_t>(-1)), 0);
    EXPECT_FALSE(PrepareEmailTempFolder(other));
  }
  // A link is refused even though it points at a valid folder. A regular file, a path whose parent
  // is missing (parents are not created) and an empty path are refused too.
  const std::string link = scratch_.Path("link");
  ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
  EXPECT_FALSE(PrepareEmailTempFolder(link));
  const std::string file = scratch_.Path("file");
  WriteText(file, "x");
  EXPECT_FALSE(PrepareEmailTempFolder(file));
  EXPECT_FALSE(PrepareEmailTempFolder(scratch_.Path("missing-parent/kestrune-0")));
  EXPECT_FALSE(PrepareEmailTempFolder(""));
}

// TMPDIR without a trailing slash and pointing nowhere. The reported folder is the full per-user
// path, and the error text ends in "Folder=" so the name can be appended.
TEST_F(EmailJobTest, UnusableTempFolderIsReportedWithItsName) {
  ::setenv("TMPDIR", scratch_.Path("no-such-folder").c_str(), 1);
  MemorySettings settings;
  EmailJob job;
  std::string folderInError;
  EXPECT_FALSE(LoadEmailJob(settings, job, folderInError));
  EXPECT_EQ(folderInError, scratch_.Path("no-such-folder/kestrune-") + std::to_string(::geteuid()));
  EXPECT_EQ(std::string(kTempFolderErrorText) + folderInError,
            "Error: Unable to find the temp folder or user does not have enough rights to it!\nFolder=" +
                folderInError);
}

// Removing the folder after loading shows that preparing the attachment makes it again.
TEST_F(EmailJobTest, AttachmentIsANewPrivateFileInPlaceOfWhatWasThere) {
  MemorySettings settings;
  EmailJob job;
  std::string folderInError;
  ASSERT_TRUE(LoadEmailJob(settings, job, folderInError));
  fs::remove_all(job.tempFolder);  // cleaned away since the job was loaded

  // An earlier attachment of the same name, and a link where the .ap3 would go.
  ASSERT_TRUE(PrepareEmailAttachment(job, "2026_03_14_15_09_26"));
  // saveFormat 1, the default, gives .mp3; format 0 gives .ap3.
  EXPECT_EQ(job.attachmentPath, job.tempFolder + "/2026_03_14_15_09_26.mp3");
  WriteText(job.attachmentPath, "earlier");
  ASSERT_EQ(::chmod(job.attachmentPath.c_str(), 0644), 0);
  const std::string outside = scratch_.Path("outside.txt");
  WriteText(outside, "keep me");
  ASSERT_EQ(::symlink(outside.c_str(), (job.tempFolder + "/2026_03_14_15_09_26.ap3").c_str()), 0);

  // For each format, the earlier 0644 file or the link is replaced by the writer's own new file
  // with mode 0600, holding only an empty archive. The link's target keeps its content.
  for (const int format : {1, 0}) {
    job.saveFormat = format;
    ASSERT_TRUE(PrepareEmailAttachment(job, "2026_03_14_15_09_26"));
    EXPECT_EQ(job.attachmentPath, job.tempFolder + (format ? "/2026_03_14_15_09_26.mp3" : "/2026_03_14_15_09_26.ap3"));
    CKestruneFileWriter writer;
    ASSERT_TRUE(writer.OpenNew(job.attachmentPath, "server:9020"));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(Mode(job.attachmentPath), 0600u);
    EXPECT_EQ(ReadText(job.attachmentPath).size(), 53u) << "an empty archive file, not the earlier content";
  }
  EXPECT_EQ(ReadText(outside), "keep me");

  // A link that takes the name meanwhile is never written through: the whole file replaces it.
  ASSERT_EQ(::unlink(job.attachmentPath.c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), job.attachmentPath.c_str()), 0);
  CKestruneFileWriter writer;
  ASSERT_TRUE(writer.OpenNew(job.attachmentPath, ""));
  EXPECT_TRUE(fs::is_symlink(job.attachmentPath)) << "replaced before the file was whole";
  EXPECT_TRUE(writer.Close());
  EXPECT_FALSE(fs::is_symlink(job.attachmentPath));
  EXPECT_EQ(Mode(job.attachmentPath), 0600u);
  EXPECT_EQ(ReadText(outside), "keep me");

  // A folder of the user's choice is used as it stands.
  job.tempFolder = scratch_.Path("chosen");
  EXPECT_TRUE(PrepareEmailAttachment(job, "x"));
  EXPECT_FALSE(fs::exists(job.tempFolder));
}

}  // namespace
