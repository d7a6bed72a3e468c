// A combo box with an edit field over a recent-entry list kept in a settings store
// (RecentList): Load fills the list (the latest entry selected), Save puts the edit field's
// text at the top and writes the list back. Main thread.
#pragma once

#include "session/RecentList.h"

class QComboBox;

namespace kestrune {

class ISettings;

class RecentCombo {
 public:
  RecentCombo(QComboBox& combo, RecentListKeys keys) : combo_(combo), list_(std::move(keys)) {}

  void Load(ISettings& settings);
  // False when a value could not be written.
  [[nodiscard]] bool Save(ISettings& settings);

 private:
  QComboBox& combo_;
  RecentList list_;
};

}  // namespace kestrune
