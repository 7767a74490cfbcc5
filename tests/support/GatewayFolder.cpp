#include "support/GatewayFolder.h"

#include "support/PageSimulator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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

bool GatewayFolder::setPort(const QString &folder, int port)
{
    QFile ini(folder + "/Config.ini");
    if (!ini.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(ini.readAll());
    ini.close();
    static const QRegularExpression line(QStringLiteral("(?m)^Server Port=\\d*"));
    if (!text.contains(line))
        return false;
    text.replace(line, QStringLiteral("Server Port=%1").arg(port));
    return ini.open(QIODevice::WriteOnly | QIODevice::Truncate) && ini.write(text.toUtf8()) >= 0;
}

QProcessEnvironment GatewayFolder::isolatedEnvironment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"config", "runtime", "tmp"})
        QDir().mkpath(root + "/" + name);
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_RUNTIME_DIR", root + "/runtime");
    env.insert("TMPDIR", root + "/tmp");
    env.remove("INVOCATION_ID");
    return env;
}
