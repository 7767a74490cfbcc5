#include "app/StartupHousekeeping.h"

#include "app/ProtectedSettings.h"
#include "util/AppFolder.h"
#include "util/IniStore.h"
#include "util/PrivateFiles.h"
#include "webhook/WebhookService.h"

#include <QDir>
#include <cstdio>

namespace {
const QString kPaths = QStringLiteral("Path Defines");

QString absolute(const QString &value)
{
    return QDir::isRelativePath(value) ? AppFolder::filePath(value) : value;
}

// Files named like ours in folder (no link followed, nothing below).
void tightenNamed(const QString &folder, const QStringList &patterns)
{
    for (const QString &name : QDir(folder).entryList(patterns, QDir::Files | QDir::System))
        PrivateFiles::tighten(folder + name);
}

// The console log's folder may be any folder the owner named: its log files are narrowed
// always, the folder itself only when it lies inside the application folder.
void tightenConsoleLog(const IniFile &ini)
{
    // As the browser settings read it: the folder part of the value, the default "Log/".
    const QString configured = ini.value(kPaths, QStringLiteral("Log Console"), QString());
    const QString path = absolute(configured.isEmpty() ? QStringLiteral("Log/") : configured);
    const QString folder = QDir::cleanPath(path.left(path.lastIndexOf('/') + 1)) + '/';
    tightenNamed(folder, {QStringLiteral("ConsoleMessage*.log")});
    const QString app = AppFolder::PastaAplicacao();
    if (folder.startsWith(app) && folder != app)
        PrivateFiles::tighten(folder);
}

void tightenAttachments(const IniFile &ini)
{
    PrivateFiles::tightenTree(AppFolder::filePath(QStringLiteral("RAdivovAnexos")));
    PrivateFiles::tightenTree(AppFolder::filePath(QStringLiteral("Anexos")));
    const QString chosen =
        ini.value(kPaths, QStringLiteral("Auto Receiver attached Path"), QString()).trimmed();
    if (!chosen.isEmpty())
        PrivateFiles::tightenTree(QDir::cleanPath(absolute(chosen)) + QStringLiteral("/Anexos"));
}
} // namespace

void StartupHousekeeping::run()
{
    // The first read: an unreadable file goes aside (and is reported) before anyone uses it.
    IniStore::read();
    const QStringList sealed = ProtectedSettings::protectPlainValues();
    if (!sealed.isEmpty())
        std::fprintf(stderr, "revivari-zirizavu: stored protected in Config.ini: %s\n",
                     sealed.join(QStringLiteral(", ")).toLocal8Bit().constData());
    tightenFiles();
}

void StartupHousekeeping::tightenFiles()
{
    const QString app = AppFolder::PastaAplicacao();
    PrivateFiles::tighten(IniStore::filePath());
    tightenNamed(app, {QStringLiteral("Config.ini.ilegivel-*")});
    const QString db = WebhookService::kDatabaseFile;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        PrivateFiles::tighten(app + db + suffix);
    tightenNamed(app, {db + QStringLiteral(".ilegivel-*")});
    PrivateFiles::tightenTree(app + QStringLiteral("LogsErro"));
    PrivateFiles::tightenTree(app + QStringLiteral("TempUploads"));
    const IniFile ini = IniStore::read();
    tightenConsoleLog(ini);
    tightenAttachments(ini);
}
