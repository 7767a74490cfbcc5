#pragma once

#include "support/PageSimulator.h"

#include "util/AppFolder.h"
#include "util/IniStore.h"

#include <QFile>

// Points the browser of the current application folder at the page simulator: "URL WhatsApp"
// is the simulator's page and the local "js.abr" is its page script (no script download).
// False when the page script could not be copied.
inline bool useSimulatorPages(const PageSimulator &sim)
{
    const QString script = AppFolder::filePath(QStringLiteral("js.abr"));
    QFile::remove(script);
    const bool copied = QFile::copy(PageSimulator::pageScriptPath(), script);
    IniStore::writeString("Configuracao Navegador", "URL WhatsApp", sim.url());
    IniStore::writeString("Configuracao Navegador", "URL Script", QString());
    return copied;
}
