#pragma once

#include <QChar>

// Keystroke filter of the port box: a decimal digit, backspace, tab, carriage return or NUL
// passes unchanged; any other key becomes NUL (no key).
QChar SomenteDigitos(QChar key);
