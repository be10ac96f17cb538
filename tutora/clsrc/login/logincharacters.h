#pragma once

#include <QString>

// The character sets of the login, password-reset and personal-centre forms, and the one
// filter every typed or stored value of those forms goes through.
namespace LoginCharacters {

// 63: digits, lower- and upper-case letters and the underscore (the account).
extern const QString userCodeAlphabet;
// 92: the account's 63 followed by 29 signs; no space, slash or backslash (the login password).
extern const QString passwordAlphabet;
// 10: the mobile number and the SMS code.
extern const QString digits;
// 62: digits and letters (new passwords of the reset and the personal centre).
extern const QString lettersAndDigits;

// Keeps the characters of text that are in alphabet (exact UTF-16 code units), in order;
// text becomes what was kept. True when nothing was dropped.
bool filter(QString &text, const QString &alphabet);

} // namespace LoginCharacters
