#pragma once

#include <QByteArray>
#include <QProcess>

// The port a gateway program started with "Server Port=0" reports on its output
// ("listening on port N"). The program binds the port itself, so no other process can take it
// between a probe and the start.
class ReportedPort
{
public:
    // Reads the process's current read channel into seen until it names its port; 0 when the
    // process ended, said it cannot listen ("Servidor Esta com Erro!") or ms passed.
    static int waitFor(QProcess &process, QByteArray &seen, int ms);
    // The first port named in text; 0 for none.
    static int in(const QByteArray &text);
    // What the server section of "Config.ini" says for "any free port".
    static QByteArray anyPortIni() { return "[Configuracao Server]\r\nServer Port=0\r\n"; }
};
