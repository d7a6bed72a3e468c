#include "app/MyCommandLineInfo.h"

void MyCommandLineInfo::ParseCommandLine(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    const bool isSwitch = arg[0] == '/' || arg[0] == '-';
    ParseParam(isSwitch ? arg.substr(1) : arg, isSwitch, arg);
  }
}

void MyCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, const std::string& whole) {
  if (isSwitch) {
    if (param.rfind("s=", 0) == 0) {
      server = param.substr(2);
      return;
    }
    if (param.rfind("u=", 0) == 0) {
      user = param.substr(2);
      return;
    }
    if (param.rfind("p=", 0) == 0) {
      password = param.substr(2);
      return;
    }
    if (whole[0] == '-') {
      // Whatever follows "=" may be a secret typed in the wrong case: not repeated.
      const size_t equals = whole.find('=');
      const std::string shown = equals == std::string::npos ? whole : whole.substr(0, equals + 1) + "...";
      notes.push_back("ignoring the option " + shown + ": it has no meaning here");
      return;
    }
  }
  // A path ("/..." is an absolute one).
  if (fileName.empty()) {
    fileName = whole;
  } else {
    notes.push_back("ignoring " + whole + ": only one file is opened");
  }
}
