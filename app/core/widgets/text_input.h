#pragma once

class QLineEdit;

namespace nv {

// Capitalises the first letter of each word as it is typed (Turkish rules: i → İ).
void capitalizeWords(QLineEdit* edit);
// Hides the text and adds an eye button at the end that shows or hides it.
void addPasswordToggle(QLineEdit* edit);

} // namespace nv
