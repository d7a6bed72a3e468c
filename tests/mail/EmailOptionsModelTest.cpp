// The Email Options dialog's model: what it shows, its checks, locked settings, and what
// reaches the job and the profile.
#include "mail/EmailOptionsModel.h"

#include <gtest/gtest.h>

#include "credentials/TextScrambler.h"
#include "foundation/MemorySettings.h"

using namespace kestrune;

namespace {

// Every field is set and credentialHost equals smtpServer, so the stored password belongs to the
// server shown. The tests compare Values() with SampleJob().smtp, which relies on each call
// building the same values.
EmailJob SampleJob() {
  EmailJob job;
  job.smtp.smtpServer = "smtp.example.com";
  job.smtp.smtpPort = 587;
  job.smtp.useSsl = true;
  job.smtp.userName = "mailer";
  job.smtp.password = "mail pass";
  job.smtp.fromName = "Logger Desk";
  job.smtp.fromAddress = "logger@example.com";
  job.smtp.replyTo = "desk@example.com";
  job.credentialHost = "smtp.example.com";
  return job;
}

// Shown() renders the port as text and fills both password boxes from the one stored password. The
// unchanged view therefore validates, and Values() then equals the job's smtp.
TEST(EmailOptionsModel, ShowsTheValuesWithThePasswordTwice) {
  const EmailOptionsModel model(SampleJob());
  const EmailOptionsInput shown = model.Shown();
  EXPECT_EQ(shown.portText, "587");
  EXPECT_EQ(shown.password, "mail pass");
  EXPECT_EQ(shown.passwordAgain, "mail pass");
  EXPECT_TRUE(shown.useSsl);
  // Validate records the accepted input in Values(), so it runs on a non-const model. This second
  // model, built from the same job, accepts a view produced by another instance.
  EmailOptionsModel same(SampleJob());
  EXPECT_TRUE(same.Validate(shown).ok) << "what the dialog shows passes unchanged";
  EXPECT_EQ(same.Values(), SampleJob().smtp);
}

// After surrounding whitespace is trimmed, only plain decimal digits count as a number. For
// example, " 465\t" gives 465. Leading zeros, signs, letters, inner spaces, empty text and
// overflowing digit strings get the not-understood text. Well-formed numbers outside 1..65535,
// such as "0" and "65536", get the range text instead.
TEST(EmailOptionsModel, PortMustBeAPlainNumberFrom1To65535) {
  const struct {
    const char* text;
    std::string_view message;  // empty: accepted
    uint16_t port;
  } cases[] = {
      {"25", "", 25},
      {" 465\t", "", 465},
      {"1", "", 1},
      {"65535", "", 65535},
      {"025", kPortNotUnderstoodText, 0},
      {"+25", kPortNotUnderstoodText, 0},
      {"25a", kPortNotUnderstoodText, 0},
      {"-1", kPortNotUnderstoodText, 0},
      {"", kPortNotUnderstoodText, 0},
      {"2 5", kPortNotUnderstoodText, 0},
      {"99999999999999999999999", kPortNotUnderstoodText, 0},
      {"0", kPortRangeText, 0},
      {"65536", kPortRangeText, 0},
      {"65537", kPortRangeText, 0},
  };
  // A fresh model for each case keeps every failed check comparable with the job's original port
  // 587.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EmailOptionsModel model(SampleJob());
    EmailOptionsInput input = model.Shown();
    input.portText = c.text;
    const EmailOptionsCheck check = model.Validate(input);
    EXPECT_EQ(check.ok, c.message.empty());
    EXPECT_EQ(check.message, c.message);
    if (check.ok) {
      EXPECT_EQ(model.Values().smtpPort, c.port);
    } else {
      // A refused port moves focus to the port box and leaves every stored value alone, so
      // Values() still reports 587.
      EXPECT_EQ(check.focus, EmailOptionsField::SmtpPort);
      EXPECT_EQ(model.Values().smtpPort, 587) << "a failed check changes nothing";
    }
  }
}

// CR or LF in any header field, an address that would close MAIL FROM's brackets or carry a NUL,
// an address without an at sign, and a differing confirmation are each refused. Each one has its
// own message and focus field.
TEST(EmailOptionsModel, LineBreaksBadAddressesAndDifferentPasswordsAreRefused) {
  const struct {
    void (*spoil)(EmailOptionsInput&);
    std::string_view message;
    EmailOptionsField focus;
  } cases[] = {
      {[](EmailOptionsInput& in) { in.fromName = "Desk\r\nBcc: x@example.com"; }, kLineBreakErrorText,
       EmailOptionsField::FromName},
      {[](EmailOptionsInput& in) { in.fromAddress = "a@example.com\n"; }, kLineBreakErrorText,
       EmailOptionsField::FromAddress},
      {[](EmailOptionsInput& in) { in.replyTo = "\rb@example.com"; }, kLineBreakErrorText, EmailOptionsField::ReplyTo},
      {[](EmailOptionsInput& in) { in.smtpServer = "smtp\n.example.com"; }, kLineBreakErrorText,
       EmailOptionsField::SmtpServer},
      {[](EmailOptionsInput& in) { in.userName = "mailer\r\n"; }, kLineBreakErrorText, EmailOptionsField::UserName},
      // Addresses that would add parameters to MAIL FROM or end it early.
      {[](EmailOptionsInput& in) { in.fromAddress = "a@example.com> NOTIFY=NEVER"; }, kAddressErrorText,
       EmailOptionsField::FromAddress},
      {[](EmailOptionsInput& in) { in.fromAddress = std::string("a@example.com\0x", 15); }, kAddressErrorText,
       EmailOptionsField::FromAddress},
      {[](EmailOptionsInput& in) { in.fromAddress = "desk"; }, kAddressErrorText, EmailOptionsField::FromAddress},
      {[](EmailOptionsInput& in) { in.replyTo = "b@example.com AUTH=<>"; }, kAddressErrorText,
       EmailOptionsField::ReplyTo},
      {[](EmailOptionsInput& in) { in.passwordAgain = "mail pas"; }, kPasswordsDifferText, EmailOptionsField::Password},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EmailOptionsModel model(SampleJob());
    EmailOptionsInput input = model.Shown();
    // Only one field of an otherwise valid view is spoilt, so the message and focus can come only
    // from that field.
    c.spoil(input);
    const EmailOptionsCheck check = model.Validate(input);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.focus, c.focus);
    // After any refusal, Values() still equal the job's original smtp settings.
    EXPECT_EQ(model.Values(), SampleJob().smtp);
  }
  // A line break in the password itself is no header matter.
  EmailOptionsModel model(SampleJob());
  EmailOptionsInput input = model.Shown();
  // Both boxes get the same text, so only the line-break rule is tried. The password never appears
  // on a header line, so a line break in it is accepted.
  input.password = input.passwordAgain = "two\nlines";
  EXPECT_TRUE(model.Validate(input).ok);
}

TEST(EmailOptionsModel, LockedSettingsKeepTheirValuesAndSteerTheFocus) {
  EmailJob job = SampleJob();
  // With every setting editable, the dialog opens on the server box.
  EXPECT_EQ(EmailOptionsModel(job).InitialFocus(), EmailOptionsField::SmtpServer);
  job.editable[Index(EmailSetting::SmtpServer)] = false;
  job.editable[Index(EmailSetting::SmtpPort)] = false;
  job.editable[Index(EmailSetting::UseSsl)] = false;
  job.editable[Index(EmailSetting::Password)] = false;
  EmailOptionsModel model(job);
  // With server, port, SSL and password locked, the opening focus lands on the user name box.
  EXPECT_EQ(model.InitialFocus(), EmailOptionsField::UserName);
  EXPECT_FALSE(model.IsEditable(EmailSetting::SmtpServer));

  EmailOptionsInput input = model.Shown();
  input.smtpServer = "other.example.com";
  // Locked fields are neither checked nor taken from the input. The bad port and the mismatched
  // passwords pass, and the job's values stay, while the editable user name is taken.
  input.portText = "not a number";  // a read-only field is not checked
  input.useSsl = false;
  input.password = "guess";
  input.passwordAgain = "different";
  input.userName = "someone";
  ASSERT_TRUE(model.Validate(input).ok);
  EXPECT_EQ(model.Values().smtpServer, "smtp.example.com");
  EXPECT_EQ(model.Values().smtpPort, 587);
  EXPECT_TRUE(model.Values().useSsl);
  EXPECT_EQ(model.Values().password, "mail pass");
  EXPECT_EQ(model.Values().userName, "someone");

  job.editable.fill(false);
  // With every setting locked, focus falls to the test-destination box.
  EXPECT_EQ(EmailOptionsModel(job).InitialFocus(), EmailOptionsField::TestDestination);
}

TEST(EmailOptionsModel, UpdateStoresOnlyWhenTheUserChangedSomething) {
  MemorySettings settings;
  EmailJob job = SampleJob();
  {
    EmailOptionsModel model(job);
    ASSERT_TRUE(model.Validate(model.Shown()).ok);
    // The view was validated unchanged, so ApplyTo reports no change and writes nothing to the
    // settings.
    EXPECT_FALSE(model.ApplyTo(job, settings));
    EXPECT_FALSE(settings.Contains("Email", "SmtpServer")) << "nothing changed: nothing written";
  }
  EmailOptionsModel model(job);
  EmailOptionsInput input = model.Shown();
  input.fromName = "Night Desk";
  ASSERT_TRUE(model.Validate(input).ok);
  // Meanwhile a settings fetch replaced the server; the user's change does not undo it.
  job.smtp.smtpServer = "fetched.example.com";
  EXPECT_TRUE(model.ApplyTo(job, settings));
  EXPECT_EQ(job.smtp.fromName, "Night Desk");
  EXPECT_EQ(job.smtp.smtpServer, "fetched.example.com");
  // Once something has changed, the whole set is written under the "Email" section: port as an
  // integer, SSL as 1, and the password scrambled.
  EXPECT_EQ(settings.GetString("Email", "FromName", ""), "Night Desk");
  EXPECT_EQ(settings.GetString("Email", "SmtpServer", ""), "fetched.example.com");
  EXPECT_EQ(settings.GetInt("Email", "SmtpPort", 0), 587);
  EXPECT_EQ(settings.GetInt("Email", "UseSSL", 0), 1);
  // The expected stored password is built with a scrambler keyed the same way, so the test does
  // not depend on the scrambled bytes.
  TextScrambler underPcKey;
  underPcKey.SetPcKey();
  EXPECT_EQ(settings.GetString("Email", "UserPass", ""), underPcKey.Scramble("mail pass"));
}

TEST(EmailOptionsModel, TestMessageGoesToAPlausibleAddress) {
  EmailOptionsModel model(SampleJob());
  EmailMessage message;
  // Each of these inputs is trimmed first, yet fails. That covers empty or blank text, no at sign,
  // a line break, two at signs, and a bracket that would add ESMTP parameters. All of them get the
  // same message and focus.
  for (const char* bad : {"", "   ", "no-at-sign", "a@example.com\r\nBcc: b@example.com", "a@b@example.com",
                          "a@example.com> ORCPT=rfc822;b@example.com"}) {
    const EmailOptionsCheck check = model.CheckTestDestination(bad, message);
    EXPECT_FALSE(check.ok) << bad;
    EXPECT_EQ(check.message, kTestAddressText);
    EXPECT_EQ(check.focus, EmailOptionsField::TestDestination);
  }
  ASSERT_TRUE(model.CheckTestDestination("  tester@example.com ", message).ok);
  // On success the trimmed address serves as both recipient name and address. Subject and body are
  // fixed texts, the sender is the job's from address, and there is no attachment.
  EXPECT_EQ(message.recipientAddress, "tester@example.com");
  EXPECT_EQ(message.recipientName, "tester@example.com");
  EXPECT_EQ(message.subject, "Test message from Kestrune client");
  EXPECT_EQ(message.body, "This is a test message from Kestrune client.");
  EXPECT_EQ(message.fromAddress, "logger@example.com");
  EXPECT_EQ(message.attachmentPath, "");
  EmailJob job = SampleJob();
  job.caFile = "/ca.pem";
  // TestServer(job) takes the trust file from the job passed in. Without an argument, it uses the
  // job the model was built from.
  const SmtpServerSettings server = model.TestServer(job);
  EXPECT_EQ(server.host, "smtp.example.com");
  EXPECT_EQ(server.caFile, "/ca.pem");
  // A dialog that has only the model tests against the job's trust settings as it opened.
  EmailOptionsModel trusting(job);
  EXPECT_EQ(trusting.TestServer().caFile, "/ca.pem");
  EXPECT_EQ(trusting.TestServer().host, "smtp.example.com");
}

// The log-in goes only to the server it belongs to; the dialog says which one that is, and the
// user's own change of server or log-in binds it anew.
TEST(EmailOptionsModel, TheLogInBelongsToOneServer) {
  EmailJob job = SampleJob();
  // credentialHost stays smtp.example.com while the server names another host. So the dialog
  // warns, and TestServer sends neither user name nor password.
  job.smtp.smtpServer = "fetched.example.com";  // a settings page named another server
  EmailOptionsModel model(job);
  EmailOptionsInput input = model.Shown();
  EXPECT_EQ(model.PasswordHostText(input),
            "The stored password belongs to smtp.example.com: it is not sent to fetched.example.com.");
  ASSERT_TRUE(model.Validate(input).ok);
  EXPECT_EQ(model.TestServer().password, "");
  EXPECT_EQ(model.TestServer().userName, "");

  input.smtpServer = "Smtp.Example.com";
  // Host names are compared without regard to case, so "Smtp.Example.com" still owns the stored
  // password.
  EXPECT_EQ(model.PasswordHostText(input), "The password is sent to Smtp.Example.com only.");
  input.smtpServer = "fetched.example.com";
  input.password = input.passwordAgain = "retyped";
  // A password retyped with a server shown binds to that server. Empty password boxes give no text
  // at all.
  EXPECT_EQ(model.PasswordHostText(input), "The password is sent to fetched.example.com only.");
  input.password = input.passwordAgain = "";
  EXPECT_EQ(model.PasswordHostText(input), "");

  // "Update" with another change keeps the log-in with its own server.
  MemorySettings settings;
  input = model.Shown();
  input.fromName = "Night Desk";
  ASSERT_TRUE(model.Validate(input).ok);
  // Changing only the sender name keeps the log-in bound to its original host, in both the job and
  // UserPassHost.
  EXPECT_TRUE(model.ApplyTo(job, settings));
  EXPECT_EQ(job.credentialHost, "smtp.example.com");
  EXPECT_EQ(settings.GetString("Email", "UserPassHost", ""), "smtp.example.com");
  // A password typed for the server shown belongs to it.
  EmailOptionsModel retyped(job);
  input = retyped.Shown();
  // A password typed while fetched.example.com is shown is used by TestServer. ApplyTo then
  // rebinds credentialHost to that server.
  input.password = input.passwordAgain = "new pass";
  ASSERT_TRUE(retyped.Validate(input).ok);
  EXPECT_EQ(retyped.TestServer().password, "new pass");
  EXPECT_TRUE(retyped.ApplyTo(job, settings));
  EXPECT_EQ(job.credentialHost, "fetched.example.com");
  EXPECT_EQ(settings.GetString("Email", "UserPassHost", ""), "fetched.example.com");
}

}  // namespace
