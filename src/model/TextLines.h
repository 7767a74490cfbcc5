#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// A text handled as a list of lines, the way the group answers are taken apart.
namespace TextLines {

// Splits at CR LF, CR or LF; a final line break does not add an empty line.
QStringList split(const QString &text);
// Each line followed by CR LF.
QString join(const QStringList &lines);
// Applies literal, case-sensitive replace-all steps to the joined text, re-splitting the list
// after each step.
QStringList replaceAll(QStringList lines,
                       std::initializer_list<std::pair<const char *, const char *>> steps);

} // namespace TextLines
