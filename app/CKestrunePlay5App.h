// The application's start-up and end, as far as they need no windows: the settings stores, the
// command line, the document with its start-up requests, the client message queue and the
// window link. The windowed program runs these steps around its own (main window, splash,
// status dialog); the tests run them with a headless host and loop.
//
// InitInstance, in order:
//  1. the settings stores under $XDG_CONFIG_HOME (SettingsPaths.h): the application profile
//     installed as AppSettings(), the log-in store kept beside it; the first write that fails
//     in each is reported as a warning box through the host;
//  2. the command line (MyCommandLineInfo); its notes go to standard error;
//  3. the document on `host`, new and empty (false, after its box, when the player cannot be
//     built: the program ends), with the command line's server, user and password and its file
//     recorded while start-up is pending;
//  4. the client message queue opened ("Internal error! Unable to open message queue!" when that
//     fails; start-up goes on) and published with `windowLink` to the dispatcher.
// FinishStartup then posts document event 0 (as the closing splash does, splash or not), which
// runs the start-up requests once the window side's loop takes it.
// Main thread.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "app/MyCommandLineInfo.h"
#include "protocol/Client2WriteMsg.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/KestruneRPCCli.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/IDocumentHost.h"
#include "settings/SettingsStore.h"

namespace kestrune {

class CKestrunePlay5App {
 public:
  static constexpr const char* kTitle = "Kestrune/Quintarel Archive Player";

  // `configHome` holds the settings folder; `dispatcher` and `client` are the process-wide
  // ones unless a test gives its own. `notes` receives the command line's notes.
  explicit CKestrunePlay5App(std::string configHome, ClientDispatcher& dispatcher = ClientDispatcher::Instance(),
                             KestruneRPCCli& client = KestruneRPCCli::Instance(), std::FILE* notes = stderr);
  ~CKestrunePlay5App();
  CKestrunePlay5App(const CKestrunePlay5App&) = delete;
  CKestrunePlay5App& operator=(const CKestrunePlay5App&) = delete;

  // `args` are the parameters after the program's name. `host` and `windowLink` outlive the
  // application object.
  [[nodiscard]] bool InitInstance(std::span<const std::string> args, IDocumentHost& host, IClientNotify& windowLink);
  void FinishStartup();
  // Unpublishes the queue, closes the document and takes the profile back out of AppSettings().
  void ExitInstance();

  CKestrunePlay5Doc* GetDocument() { return document_.get(); }
  Client2MsgQueue& GetClientQueue() { return clientQueue_; }
  SettingsStore* GetProfile() { return profile_.get(); }
  SettingsStore* GetLoginStore() { return loginStore_.get(); }
  const MyCommandLineInfo& GetCommandLine() const { return commandLine_; }

 private:
  std::string configHome_;
  ClientDispatcher& dispatcher_;
  KestruneRPCCli& client_;
  std::FILE* notes_;
  IDocumentHost* host_ = nullptr;
  Client2MsgQueue clientQueue_{0, Client2MsgQueue::kNoLimit};
  std::unique_ptr<SettingsStore> profile_;
  std::unique_ptr<SettingsStore> loginStore_;
  MyCommandLineInfo commandLine_;
  std::unique_ptr<CKestrunePlay5Doc> document_;
  bool published_ = false;
};

}  // namespace kestrune
