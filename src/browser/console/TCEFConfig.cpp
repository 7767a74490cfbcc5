#include "browser/console/TCEFConfig.h"

#include "browser/console/RAdivovJS.h"
#include "model/ConsoleLog.h"
#include "util/AppFolder.h"
#include "util/EngineError.h"
#include "util/IniStore.h"
#include "util/PrivateFiles.h"
#include "util/TEngineTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unistd.h>

const QString TCEFConfig::kSectionInfo = QStringLiteral("Informacao");
const QString TCEFConfig::kSectionPaths = QStringLiteral("Path Defines");
const QString TCEFConfig::kSectionComp = QStringLiteral("Radivov Comp");
const QString TCEFConfig::kSectionBrowser = QStringLiteral("Configuracao Navegador");
const QString TCEFConfig::kKeyLastLoad = QStringLiteral("Ultima interação");
const QString TCEFConfig::kKeyBrowserStamp = QStringLiteral("Dlls Assinatura");
const QString TCEFConfig::kDefaultLastLoad = QStringLiteral("01/01/1500 05:00:00");
const QString TCEFConfig::kDefaultWhatsAppUrl = QStringLiteral("https://web.whatsapp.com/");
const QString TCEFConfig::kDefaultFrameworkDir = QStringLiteral("/usr/lib/chromium");

namespace {

const QString kDateFormat = QStringLiteral("dd/MM/yy hh:mm:ss");
// "chromium --version" answers at once; the bound only guards against a hung binary.
constexpr int kProbeTimeoutMs = 15000;

QDateTime year1500()
{
    return QDateTime(QDate(1500, 1, 1), QTime(0, 0));
}

// Reads "dd/mm/yy hh:nn:ss" back; two-digit years fall in the 100 years around now (years
// from 50 back to 49 ahead), four-digit years are taken as they are.
std::optional<QDateTime> parseDateTimeText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    if (m.captured(3).size() <= 2) {
        const int base = QDate::currentDate().year() - 50;
        year += base / 100 * 100;
        if (year < base)
            year += 100;
    }
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

QString absoluteFromAppFolder(const QString &value)
{
    if (value.isEmpty())
        return value;
    return QDir::isRelativePath(value) ? AppFolder::filePath(value) : value;
}

// The folder part of a path: everything up to and including its last separator.
QString folderPart(const QString &path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

QString resolved(const QString &value, const QString &fallback)
{
    const QString v = value.isEmpty() ? fallback : value;
    return v.isEmpty() ? v : QDir::cleanPath(absoluteFromAppFolder(v));
}

QMutex g_clockMutex;
std::function<QDateTime()> g_clock;

QDateTime clockNow()
{
    QMutexLocker lock(&g_clockMutex);
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

// The settings object whose console-log settings the console log reads.
std::atomic<const TCEFConfig *> g_logOwner = nullptr;
} // namespace

// Never destroyed: the console log and late loggers may still read it while the process ends.
TCEFConfig *const GlobalCEFApp = new TCEFConfig;

TCEFConfig::TCEFConfig() = default;

TCEFConfig::~TCEFConfig()
{
    const TCEFConfig *self = this;
    if (g_logOwner.compare_exchange_strong(self, nullptr))
        ConsoleLog::setSettingsProvider({});
}

void TCEFConfig::provideConsoleLogSettings()
{
    g_logOwner = this;
    ConsoleLog::setSettingsProvider([this] {
        return ConsoleLogSettings{m_logConsole, m_logConsoleActive};
    });
}

QString TCEFConfig::DirINI() const
{
    return QFileInfo(IniStore::filePath()).absolutePath() + '/';
}

bool TCEFConfig::StartMainProcess()
{
    if (m_initialized)
        return true;
    m_inDesigner = false;
    m_startError.clear();
    m_falterdo = false;
    try {
        const IniFile ini = IniStore::read();
        m_pathJs = AppFolder::filePath("js.abr");
        m_errorInt = false;
        m_startTimeOut = 5000;
        m_pathJsUpdate = parseDateTimeText(ini.value(kSectionComp, kKeyLastLoad, kDefaultLastLoad))
                             .value_or(year1500());
        loadSettings(ini);
        configureRuntime();
        writeBack();
    } catch (const std::exception &e) {
        m_startError = QString::fromStdString(e.what());
        return false;
    }
    m_initialized = m_startError.isEmpty();
    return m_initialized;
}

void TCEFConfig::loadSettings(const IniFile &ini)
{
    SetDisableFeatures = QStringLiteral("NetworkService,OutOfBlinkCors");

    const auto text = [&](const char *key) { return ini.value(kSectionPaths, key, QString()); };
    const auto flag = [&](const char *key, bool fallback) {
        return IniStore::toBool(ini.value(kSectionPaths, key, QString()), fallback);
    };
    SetEnableGPU = flag("GPU", true);
    SetLogSeverity = flag("Log Severity", false);
    setLogConsoleActive(flag("Log Console Active", false));
    setPathFrameworkDirPath(text("FrameWork"));
    setPathResourcesDirPath(text("Binary"));
    setPathLocalesDirPath(text("Locales"));
    setPathCache(text("Cache"));
    setPathUserDataPath(text("Data User"));
    setPathLogFile(text("Log File"));
    setLogConsole(text("Log Console"));
    if (m_logConsole.isEmpty())
        setLogConsole(AppFolder::filePath("Log/"));

    m_urlWhatsApp = ini.value(kSectionBrowser, "URL WhatsApp", kDefaultWhatsAppUrl);
    if (m_urlWhatsApp.isEmpty())
        m_urlWhatsApp = kDefaultWhatsAppUrl;
    m_urlScript = ini.value(kSectionBrowser, "URL Script", QString());
    m_scriptKey = ini.value(kSectionBrowser, "Chave Script", QString()).trimmed();
    bool isNumber = false;
    const int niceness = ini.value(kSectionBrowser, "Nice", QString()).trimmed().toInt(&isNumber);
    m_niceness = isNumber ? std::clamp(niceness, 0, 19) : kDefaultNiceness;
    m_recorded = {ini.value(kSectionComp, "Dlls", QString()),
                  ini.value(kSectionComp, "CHROME Versão", QString()),
                  ini.value(kSectionComp, kKeyBrowserStamp, QString())};
    provideConsoleLogSettings();
}

void TCEFConfig::configureRuntime()
{
    m_runtime.framework = resolved(m_frameworkDir, kDefaultFrameworkDir);
    m_runtime.resources = resolved(m_resourcesDir, QString());
    m_runtime.locales = resolved(m_localesDir, QStringLiteral("locales"));
    m_runtime.cache = resolved(m_cache, QStringLiteral("cache"));
    m_runtime.logFile = resolved(m_logFile, QString());

    m_startError = probeBrowser();
}

void TCEFConfig::writeBack()
{
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    // One write for the whole start: a start that changes nothing writes nothing at all.
    IniStore::update([&](IniFile &ini) {
        ini.setValue(kSectionInfo, "Aplicativo vinculado", program);
        ini.setValue(kSectionInfo, "Valor True", "1");
        ini.setValue(kSectionInfo, "Valor False", "0");
        updateIn(ini, kSectionPaths, "FrameWork", m_runtime.framework);
        updateIn(ini, kSectionPaths, "Binary", m_runtime.resources);
        updateIn(ini, kSectionPaths, "Locales", m_runtime.locales);
        updateIn(ini, kSectionPaths, "Cache", m_runtime.cache);
        updateIn(ini, kSectionPaths, "Log File", m_runtime.logFile);
        updateIn(ini, kSectionPaths, "Log Console", m_logConsole);
        ini.setValue(kSectionPaths, "GPU", SetEnableGPU ? "1" : "0");
        ini.setValue(kSectionPaths, "Log Severity", SetLogSeverity ? "1" : "0");
        ini.setValue(kSectionPaths, "Log Console Active", m_logConsoleActive ? "1" : "0");

        updateIn(ini, kSectionComp, "RAdivov Versão", RAdivovJS::kComponentVersion);
        updateIn(ini, kSectionComp, "Caminho JS", m_urlScript);
        // A browser that did not answer keeps the last values it was recorded with.
        if (!m_browserVersion.isEmpty()) {
            updateIn(ini, kSectionComp, "CEF4 Versão", m_browserVersion);
            updateIn(ini, kSectionComp, "CHROME Versão", m_browserVersion);
            updateIn(ini, kSectionComp, "Dlls", m_executable);
            updateIn(ini, kSectionComp, kKeyBrowserStamp, m_browserStamp);
        }
        updateIn(ini, kSectionBrowser, "URL WhatsApp", m_urlWhatsApp);
        updateIn(ini, kSectionBrowser, "URL Script", m_urlScript);
        // Anything written: the time of this start becomes the last script load.
        if (m_falterdo) {
            m_pathJsUpdate = QDateTime::currentDateTime();
            ini.setValue(kSectionComp, kKeyLastLoad, m_pathJsUpdate.toString(kDateFormat));
        }
    });
}

// Size and modification time of the browser executable: an upgrade or a replaced file changes
// them, so an unchanged stamp means the version recorded with it still holds.
QString TCEFConfig::executableStamp(const QString &exe)
{
    const QFileInfo info(exe);
    if (!info.exists())
        return {};
    return QStringLiteral("%1;%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

QString TCEFConfig::probeBrowser()
{
    m_browserVersion.clear();
    m_browserStamp.clear();
    m_browserProbed = false;
    const QString folder = m_runtime.framework + '/';
    QString exe;
    for (const char *name : {"chromium", "chrome"}) {
        if (QFileInfo(folder + name).isFile()) {
            exe = folder + name;
            break;
        }
    }
    m_executable = exe;
    if (exe.isEmpty())
        return QStringLiteral("Navegador não encontrado: %1chromium").arg(folder);
    if (!QFileInfo(exe).isExecutable())
        return QStringLiteral("Navegador sem permissão de execução: %1").arg(exe);
    m_browserStamp = executableStamp(exe);
    // Running the browser costs more than the rest of the start together: skip it when the
    // executable is the one that answered last time.
    if (!m_browserStamp.isEmpty() && m_recorded.executable == exe &&
        m_recorded.stamp == m_browserStamp && !m_recorded.version.isEmpty()) {
        m_browserVersion = m_recorded.version;
        return {};
    }
    m_browserProbed = true;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(exe, {QStringLiteral("--version")});
    if (!probe.waitForFinished(kProbeTimeoutMs)) {
        const QString why = probe.error() == QProcess::Timedout ? QStringLiteral("não respondeu")
                                                                : probe.errorString();
        probe.kill();
        probe.waitForFinished(1000);
        return QStringLiteral("Navegador inutilizável: %1 (%2)").arg(exe, why);
    }
    static const QRegularExpression versionRe(QStringLiteral(R"(\b(\d+(?:\.\d+){1,3})\b)"));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput()).simplified();
    const auto m = versionRe.match(out);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0 || !m.hasMatch())
        return QStringLiteral("Navegador inutilizável: %1 (não informou a versão)").arg(exe);
    m_browserVersion = m.captured(1);
    return {};
}

bool TCEFConfig::updateIn(IniFile &ini, const QString &section, const QString &key,
                          const QString &value)
{
    const auto current = ini.value(section, key);
    if (current && current->compare(value, Qt::CaseInsensitive) == 0)
        return false;
    ini.setValue(section, key, value);
    m_falterdo = true;
    return true;
}

void TCEFConfig::UpdateIniFile(const QString &PSection, const QString &PKey, const QString &PValue)
{
    if (m_inDesigner)
        return;
    IniStore::update([&](IniFile &ini) { updateIn(ini, PSection, PKey, PValue); });
}

void TCEFConfig::setClockForTesting(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&g_clockMutex);
    g_clock = std::move(clock);
}

void TCEFConfig::UpdateDateIniFile()
{
    const QDateTime when = clockNow();
    m_pathJsUpdate = when;
    try {
        UpdateIniFile(kSectionComp, kKeyLastLoad, when.toString(kDateFormat));
    } catch (const std::exception &e) {
        // The time still counts for this run; only the next start will reload early.
        qWarning("%s", e.what());
    }
}

bool TCEFConfig::PathJsOverdue() const
{
    return PathJsOverdue(clockNow());
}

bool TCEFConfig::PathJsOverdue(const QDateTime &now) const
{
    const qint64 minutes = qAbs(m_pathJsUpdate.msecsTo(now)) / 60000;
    return minutes > 50;
}

void TCEFConfig::checkFolderSetting(const QString &value) const
{
    if (m_initialized)
        throw EngineError(EngineText(TXT_NOT_AFTER_INIT));
    const QString folder = folderPart(absoluteFromAppFolder(value));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw EngineError(EngineText(TXT_INVALID_PATH).replace("%s", folder));
}

// The same value changes nothing; otherwise it must name an existing folder.
void TCEFConfig::setFolder(QString &member, const QString &value)
{
    if (value == member)
        return;
    checkFolderSetting(value);
    member = value;
}

void TCEFConfig::setPathFrameworkDirPath(const QString &value)
{
    setFolder(m_frameworkDir, value);
}

void TCEFConfig::setPathResourcesDirPath(const QString &value)
{
    setFolder(m_resourcesDir, value);
}

void TCEFConfig::setPathLocalesDirPath(const QString &value)
{
    setFolder(m_localesDir, value);
}

void TCEFConfig::setPathUserDataPath(const QString &value)
{
    setFolder(m_userDataPath, value);
}

void TCEFConfig::setPathLogFile(const QString &value)
{
    setFolder(m_logFile, value);
}

void TCEFConfig::setPathCache(const QString &value)
{
    if (value == m_cache)
        return;
    if (!m_initialized && !value.isEmpty())
        QDir().mkpath(folderPart(absoluteFromAppFolder(value)));
    setFolder(m_cache, value);
}

void TCEFConfig::setLogConsole(const QString &value)
{
    if (value.isEmpty()) {
        m_logConsole.clear();
        return;
    }
    m_logConsole = folderPart(absoluteFromAppFolder(value));
    PrivateFiles::makeFolder(m_logConsole);
}

void TCEFConfig::setLogConsoleActive(bool value)
{
    m_logConsoleActive = value;
    if (value && !m_logConsole.isEmpty())
        PrivateFiles::makeFolder(m_logConsole);
}

TCEFConfig::LaunchCommand TCEFConfig::launchCommand() const
{
    LaunchCommand cmd;
    cmd.program = m_executable;
    cmd.niceness = m_niceness;
    QStringList &a = cmd.arguments;
    a << "--user-data-dir=" + m_runtime.cache << "--remote-debugging-pipe"
      << "--headless=new"
      << "--no-first-run"
      << "--disable-background-networking"
      << "--disable-component-update"
      << "--disable-sync"
      << "--disable-quic";
    // Chromium refuses to start as root with its sandbox on; elsewhere the sandbox stays.
    if (::geteuid() == 0)
        a << "--no-sandbox";
    // Without a GPU nothing needs the software GL stand-in either: pages still draw (the QR
    // capture included), and the browser process saves its initialisation.
    if (!SetEnableGPU)
        a << "--disable-gpu"
          << "--disable-gpu-compositing"
          << "--disable-software-rasterizer";
    QStringList disabled;
    if (compactProcesses) {
        // One session per account, several accounts per machine: the browser is kept to the
        // few processes a single trusted page needs. The GPU thread and the network service
        // run inside the browser process, one renderer serves the page (no site isolation
        // between frames of the one site we load, no spare renderer), the crash reporter stays
        // off. Never --single-process: it is not a supported mode and crashes.
        a << "--in-process-gpu"
          << "--renderer-process-limit=1"
          << "--disable-site-isolation-trials"
          << "--disable-breakpad"
          << "--disable-extensions"
          << "--enable-features=NetworkServiceInProcess2";
        disabled << QStringLiteral("site-per-process") << QStringLiteral("IsolateOrigins")
                 << QStringLiteral("SpareRendererForSitePerProcess")
                 << QStringLiteral("AudioServiceOutOfProcess")
                 // The blank start page's renderer would be kept for going back to it.
                 << QStringLiteral("BackForwardCache")
                 // The address bar's popup is a web page of its own, preloaded in a renderer
                 // of its own (about 90 MiB) for a window nobody sees.
                 << QStringLiteral("WebUIOmniboxPopup") << QStringLiteral("WebUIOmniboxAimPopup")
                 << QStringLiteral("WebUIOmniboxFullPopup")
                 << QStringLiteral("PreloadTopChromeWebUI");
        // Without the sandbox (root) the zygotes only fork renderers: start them directly.
        if (::geteuid() == 0)
            a << "--no-zygote";
    }
    // Chromium honours only the last --disable-features: one list carries ours and the setting.
    if (!SetDisableFeatures.isEmpty())
        disabled << SetDisableFeatures;
    if (!disabled.isEmpty())
        a << "--disable-features=" + disabled.join(QLatin1Char(','));
    if (!m_runtime.logFile.isEmpty())
        a << "--enable-logging"
          << "--log-file=" + m_runtime.logFile;
    if (SetLogSeverity)
        a << "--log-level=0";
    a << extraArguments;
    return cmd;
}
