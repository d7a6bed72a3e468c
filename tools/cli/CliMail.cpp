// kestrune-cli mail: the player's Email Cue List Audio without its windows. The session reads
// the index as `index` does and logs in as the player would, which also fetches the SMTP
// settings that the server publishes (the command waits for that fetch, at most its time-out);
// each --cue adds a stretch to the cue list; then the real document writes the attachment and
// mails it with the settings of the profile ("kestrune-cli settings set Email ...") as the
// fetch left them. Subject and format default to the remembered "Subject" and "SaveFormat".
//
// Prints "Sent", or the error text and exits 1; usage errors exit 2. The mail goes only when
// every entry reached the attachment whole: an entry the server refuses ends the command with
// the entry named, nothing sent, the attachment removed. Ctrl+C abandons the mail (exit 130).
// Certificates are verified against the system's store and KESTRUNE_CA_FILE.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cuelist/PlaySave.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliSession.h"

namespace kestrune {

namespace {

constexpr std::string_view kName = "mail";

struct MailArgs {
  CliSourceArgs source;
  std::vector<CliCue> cues;
  std::string to;
  std::optional<std::string> subject;
  std::optional<int> saveFormat;
};

Result<> Parse(std::span<const std::string> args, MailArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Result<CliOption> option = ParseSourceOption(args, i, out.source);
    if (!option) return Failure{option.Reason()};
    if (*option == CliOption::kTaken) continue;
    if (a.rfind("--", 0) != 0) return Failure{"unexpected argument '" + a + "'"};
    if (a != "--cue" && a != "--to" && a != "--subject" && a != "--format")
      return Failure{"unknown option '" + a + "'"};
    if (i + 1 >= args.size()) return Failure{a + " needs a value"};
    const std::string& v = args[++i];
    if (a == "--cue") {
      const auto cue = ParseCue(v);
      if (!cue) return Failure{"--cue expects I[:OFFSET_MS[:LENGTH_MS]] (a length above 0), not '" + v + "'"};
      out.cues.push_back(*cue);
    } else if (a == "--to") {
      out.to = v;
    } else if (a == "--subject") {
      out.subject = v;
    } else if (v == "ap3" || v == "mp3") {
      out.saveFormat = v == "mp3" ? 1 : 0;
    } else {
      return Failure{"--format expects ap3 or mp3, not '" + v + "'"};
    }
  }
  if (Result<> checked = CheckSourceArgs(out.source); !checked) return checked;
  if (out.cues.empty()) return Failure{"give at least one --cue"};
  if (out.to.empty()) return Failure{"give the recipient (--to ADDRESS)"};
  return {};
}

int RunMail(std::span<const std::string> args) {
  MailArgs a;
  if (const Result<> parsed = Parse(args, a); !parsed) return CliUsageError(kName, parsed.Reason());
  std::signal(SIGXFSZ, SIG_IGN);
  CliProfile profile;
  CliSession session(a.source);
  if (!session.OpenIndex()) return session.Interrupted() ? kCliInterrupted : kCliFailed;
  CKestrunePlay5Doc& doc = session.Doc();
  // The settings the server publishes come before the mail, as in the player; its web
  // interface is held to the same time-out as the server itself.
  if (!session.WaitForServer([&] { return !doc.IsEmailSettingsFetchPending() || session.Interrupted(); },
                             [] { return true; })) {
    return kCliFailed;
  }
  if (session.Interrupted()) return kCliInterrupted;
  if (const Result<> added = session.AddCues(a.cues); !added) return CliUsageError(kName, added.Reason());
  session.PrintStatusTexts();
  session.ClearError();
  // Without a sender the player asks for one in Email Options; here that question is
  // answered Cancel (printed as it stands) and the command fails.
  session.Host().AnswerEmailSend(HeadlessHost::EmailSend(a.to, a.subject, a.saveFormat));
  doc.OnEmailCueListAudio();
  if (!doc.HasWriter() && doc.GetMachineState() == PlaySave::IDLE) return kCliFailed;
  // The send itself is bounded by the mail's own limit ("SmtpTimeout"): the server's
  // time-out counts while the attachment is written.
  if (!session.WaitForServer([&] { return doc.GetMachineState() == PlaySave::IDLE; },
                             [&] { return doc.HasWriter(); })) {
    doc.OnStop();
    return kCliFailed;
  }
  if (session.Interrupted()) return kCliInterrupted;
  if (!session.ErrorBox().empty() || doc.IsModified()) return kCliFailed;
  std::printf("Sent\n");
  std::fflush(stdout);
  return kCliOk;
}

const std::string kUsage =
    std::string(kCliSourceUsage) + " --cue I[:OFFSET_MS[:LENGTH_MS]] [--cue ...] --to ADDRESS [--subject S] "
                                   "[--format ap3|mp3]";
const std::string kSummary =
    std::string("mail stretches of an archive's segments as the player mails its cue list: the SMTP settings come "
                "from the settings (kestrune-cli settings set Email ...) and then from the server's settings page; "
                "subject and format default to the remembered ones; server certificates are verified against the "
                "system's store and the extra CA file named by the environment variable KESTRUNE_CA_FILE; an SMTP "
                "server silent for the setting Email SmtpTimeout (60 s) ends the send; --cue as for save; ") +
    kCliSourceSummary;

const CliCommandRegistration kReg{CliCommand{kName, kUsage, kSummary, &RunMail}};

}  // namespace

}  // namespace kestrune
