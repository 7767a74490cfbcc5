#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class IniFile;

// The keys of "Config.ini" that hold passwords and keys, stored protected (SecretBox). A value
// typed there in plain text is used as it is; protectPlainValues() stores every such value in
// protected form at start, so no password stays readable in the file until some later save.
class ProtectedSettings
{
public:
    struct Key
    {
        QString section;
        QString key;
    };

    // Every protected key the file has sections for: the fixed ones and one "Segredo" per
    // webhook section present.
    static std::vector<Key> keysIn(const IniFile &ini);

    // Seals every plain value in place through the settings store; values are never logged.
    // Answers the "[section] key" names it protected. A value that cannot be sealed (no
    // usable key) stays as it is and the failure is reported, once, on standard error and in
    // the error log.
    static QStringList protectPlainValues();
};
