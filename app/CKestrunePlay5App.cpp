/*
 * Sets the application up in a fixed order and takes it down again. InitInstance installs the two
 * settings stores, parses the command line, builds the document and publishes the client queue
 * with the window link. FinishStartup posts the start-up event through the host that InitInstance
 * kept. ExitInstance, also run by the destructor, unpublishes the queue, drops the document and
 * takes the profile out of AppSettings() if it is still the one installed.
 */
#include "app/CKestrunePlay5App.h"

#include "settings/SettingsPaths.h"

namespace kestrune {

CKestrunePlay5App::CKestrunePlay5App(std::string configHome, ClientDispatcher& dispatcher, KestruneRPCCli& client,
                                     std::FILE* notes)
    : configHome_(std::move(configHome)), dispatcher_(dispatcher), client_(client), notes_(notes) {}

// ExitInstance checks its own state, so after an explicit call the dispatcher is not unregistered
// again here, and AppSettings() is cleared only while it still points at this profile.
CKestrunePlay5App::~CKestrunePlay5App() { ExitInstance(); }

bool CKestrunePlay5App::InitInstance(std::span<const std::string> args, IDocumentHost& host,
                                     IClientNotify& windowLink) {
  host_ = &host;
  // The lambda holds a reference to host, so host must outlive both stores that are given it
  // below.
  auto report = [&host](const std::string& message) {
    MessageBoxRequest request;
    request.text = message;
    request.kind = BoxKind::kWarning;
    (void)host.ShowMessageBox(request);
  };
  profile_ = std::make_unique<SettingsStore>(ProfilePath(configHome_));
  profile_->SetFailureReporter(report);
  loginStore_ = std::make_unique<SettingsStore>(LoginStorePath(configHome_));
  loginStore_->SetFailureReporter(report);
  SetAppSettings(profile_.get());

  commandLine_.ParseCommandLine(args);
  if (notes_ != nullptr) {
    for (const std::string& note : commandLine_.notes) std::fprintf(notes_, "%s\n", note.c_str());
  }

  document_ = std::make_unique<CKestrunePlay5Doc>(host, dispatcher_, client_);
  document_->SetClientQueue(&clientQueue_);
  // On this failure the queue is neither opened nor published, so published_ stays false and
  // ExitInstance leaves the dispatcher alone.
  if (!document_->OnNewDocument()) return false;
  document_->SetStartupParameters(commandLine_.server, commandLine_.user, commandLine_.password);
  if (!commandLine_.fileName.empty()) (void)document_->OnOpenDocument(commandLine_.fileName);

  // A queue that cannot be opened is still registered below; start-up goes on after the box.
  if (!clientQueue_.Open()) {
    MessageBoxRequest request;
    request.text = "Internal error! Unable to open message queue!";
    (void)host.ShowMessageBox(request);
  }
  dispatcher_.RegisterWindow(&clientQueue_, &windowLink);
  published_ = true;
  return true;
}

void CKestrunePlay5App::FinishStartup() {
  // Before InitInstance, host_ is null and nothing is posted.
  if (host_ != nullptr) host_->PostDocEvent(CKestrunePlay5Doc::kEventStartup, 0);
}

void CKestrunePlay5App::ExitInstance() {
  if (published_) {
    dispatcher_.RegisterWindow(nullptr, nullptr);
    published_ = false;
  }
  document_.reset();
  (void)ClientDispatcher::DiscardQueue(clientQueue_);
  if (profile_ && &AppSettings() == profile_.get()) SetAppSettings(nullptr);
}

}  // namespace kestrune
