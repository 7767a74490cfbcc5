#pragma once

#include <QProcessEnvironment>
#include <QString>

// An application folder for the real gateway program against the page simulator: "Config.ini"
// with the server port and the simulator's address (plus any further lines), and the
// simulator's page script.
class GatewayFolder
{
public:
    // False when the folder or a file cannot be written.
    static bool prepare(const QString &folder, int port, const QString &simulatorUrl,
                        const QString &moreIni = {});
    // Puts port in place of the "Server Port" line of the folder's "Config.ini" (the rest of
    // the file as the program left it). A test that started the program on port 0 keeps the
    // port it got for the program's restart. False when the file cannot be rewritten.
    static bool setPort(const QString &folder, int port);
    // The environment for a gateway program of one test: its settings, runtime and temporary
    // folders beneath root (a killed browser leaves its temporary folders there, not in /tmp),
    // and no service manager's invocation id. The folders are made here.
    static QProcessEnvironment isolatedEnvironment(const QString &root);
};
