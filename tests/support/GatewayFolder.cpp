#include "support/GatewayFolder.h"

#include "support/PageSimulator.h"

#include <QDir>
#include <QFile>

bool GatewayFolder::prepare(const QString &folder, int port, const QString &simulatorUrl,
                            const QString &moreIni)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile ini(folder + "/Config.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Configuracao Server]\r\nServer Port=%1\r\n"
                                        "[Configuracao Navegador]\r\nURL WhatsApp=%2\r\n"
                                        "URL Script=\r\n")
                             .arg(port)
                             .arg(simulatorUrl) +
                         moreIni;
    if (ini.write(text.toUtf8()) < 0)
        return false;
    ini.close();
    return QFile::copy(PageSimulator::pageScriptPath(), folder + "/js.abr");
}
