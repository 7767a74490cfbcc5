#pragma once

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
};
