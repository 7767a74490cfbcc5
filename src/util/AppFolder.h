#pragma once

#include <QString>

// The application folder (PastaAplicacao): every file the program keeps beside itself
// ("Config.ini", "LogsErro", "js.abr", the browser cache, ...) lives here. It is the
// executable's folder unless --app-dir names another one.
class AppFolder
{
public:
    // The folder with a trailing '/'.
    static QString PastaAplicacao();
    // Sets the folder; a missing trailing separator is added.
    static void SetPastaAplicacao(const QString &folder);
    // PastaAplicacao() + name.
    static QString filePath(const QString &name);
};
