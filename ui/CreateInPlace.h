
class QWidget;

namespace kestrune {

// Puts a control where a placeholder widget stood: the control takes the placeholder's
// geometry, size policy, enabled state, object name (the id of the place) and its slot in the
// parent's layout, and the placeholder is deleted. Forms are laid out with placeholders and
// the custom controls are put in afterwards. Main thread.
#pragma once


// Returns false, leaving both widgets alone, when the placeholder has no parent widget.
[[nodiscard]] bool ReplacePlaceholder(QWidget* placeholder, QWidget* control);

}  // namespace kestrune
