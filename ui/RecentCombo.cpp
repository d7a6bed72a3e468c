/*
 * Fills the combo from the stored recent list with the first item selected; Save promotes the edit
 * field's text and writes the list back.
 */
#include "ui/RecentCombo.h"

#include <QComboBox>

namespace kestrune {

void RecentCombo::Load(ISettings& settings) {
  list_.Load(settings);
  combo_.clear();
  for (const std::string& item : list_.Items()) combo_.addItem(QString::fromStdString(item));
  if (combo_.count() > 0) combo_.setCurrentIndex(0);
}

bool RecentCombo::Save(ISettings& settings) {
  list_.Promote(combo_.currentText().toStdString());
  return list_.Save(settings);
}

}  // namespace kestrune
