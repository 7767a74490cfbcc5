#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class IniFile;

// The browser runtime settings: the browser's sections of "Config.ini" ("Informacao",
// "Path Defines", "Radivov Comp", "Configuracao Navegador"), the page-script paths, the
// console-log settings and the error switch that blocks the console once the page script
// proved incompatible. The browser itself is Chromium, a separate program that the DevTools
// pipe layer starts with launchCommand(); StartMainProcess prepares the settings and checks
// that the browser executable is there and answers.
class TCEFConfig
{
public:
    // What the pipe layer executes: the browser executable and its flags.
    struct LaunchCommand
    {
        QString program;
        QStringList arguments;
        int niceness = kDefaultNiceness; // see ChromiumProcess::setNiceness
    };
    // "Nice" of "Configuracao Navegador": how far below the server the browser runs.
    static constexpr int kDefaultNiceness = 10;

    TCEFConfig();
    ~TCEFConfig();
    TCEFConfig(const TCEFConfig &) = delete;
    TCEFConfig &operator=(const TCEFConfig &) = delete;

    // Reads, checks and writes back the settings and probes the browser. Answers true at once
    // when already started. Never throws: on false, startError() says why in one line.
    bool StartMainProcess();
    QString startError() const { return m_startError; }
    // True once StartMainProcess succeeded; the folder settings are then fixed.
    bool initialized() const { return m_initialized; }

    // Writes PValue unless the key exists with that text (letter case ignored); sets Falterdo.
    void UpdateIniFile(const QString &PSection, const QString &PKey, const QString &PValue);
    // Records now as the last successful page script load ("Ultima interação").
    void UpdateDateIniFile();
    // More than 50 whole minutes between now and PathJsUpdate.
    bool PathJsOverdue() const;
    bool PathJsOverdue(const QDateTime &now) const;
    void SetError() { m_errorInt = true; }
    // Replaces the clock of PathJsOverdue and UpdateDateIniFile; null restores local time.
    static void setClockForTesting(std::function<QDateTime()> clock);

    bool ErrorInt() const { return m_errorInt; }
    bool Falterdo() const { return m_falterdo; }
    bool FInDesigner() const { return m_inDesigner; }
    QDateTime PathJsUpdate() const { return m_pathJsUpdate; }
    QString PathJs() const { return m_pathJs; }
    // The folder of "Config.ini" (the one settings file of the application folder).
    QString DirINI() const;
    quint32 StartTimeOut() const { return m_startTimeOut; }

    // Folder settings. Setters throw EngineError with TXT_NOT_AFTER_INIT once started and
    // with TXT_INVALID_PATH when the folder part of the value does not exist. Relative values
    // are taken from the application folder.
    QString PathFrameworkDirPath() const { return m_frameworkDir; }
    void setPathFrameworkDirPath(const QString &value);
    QString PathResourcesDirPath() const { return m_resourcesDir; }
    void setPathResourcesDirPath(const QString &value);
    QString PathLocalesDirPath() const { return m_localesDir; }
    void setPathLocalesDirPath(const QString &value);
    QString PathCache() const { return m_cache; }
    void setPathCache(const QString &value); // creates the folder part first
    QString PathUserDataPath() const { return m_userDataPath; }
    void setPathUserDataPath(const QString &value);
    QString PathLogFile() const { return m_logFile; }
    void setPathLogFile(const QString &value);

    // Console log folder (with a trailing separator) and switch.
    QString LogConsole() const { return m_logConsole; }
    void setLogConsole(const QString &value);
    bool LogConsoleActive() const { return m_logConsoleActive; }
    void setLogConsoleActive(bool value);

    // Browser settings of our own ("Configuracao Navegador").
    QString urlWhatsApp() const { return m_urlWhatsApp; }
    QString urlScript() const { return m_urlScript; } // the page script's JSURL
    // "Chave Script": the Ed25519 public key a downloaded page script must be signed with;
    // empty means no signature is required.
    QString scriptKey() const { return m_scriptKey; }

    // What the runtime resolved at start: absolute folders and the probed browser.
    QString browserExecutable() const { return m_executable; }
    QString browserVersion() const { return m_browserVersion; }
    // Whether this start ran the browser to learn its version (false when the executable was
    // unchanged since the version recorded under "Radivov Comp").
    bool browserProbed() const { return m_browserProbed; }
    // "size;modification time" of a file (milliseconds since the epoch); empty when missing.
    static QString executableStamp(const QString &exe);
    QString userDataDir() const { return m_runtime.cache; }
    QString localesDir() const { return m_runtime.locales; }
    QString logFile() const { return m_runtime.logFile; }

    // The browser's command line. Never opens a debugging TCP port: the pipe is the only way in.
    LaunchCommand launchCommand() const;

    bool SetEnableGPU = true;
    QString SetDisableFeatures;
    bool SetLogSeverity = false;
    // Few browser processes (see launchCommand); off only to measure what it saves.
    bool compactProcesses = true;
    // Appended last to the browser's command line (benchmarks compare switches with it).
    QStringList extraArguments;

    // Settings keys, shared with whoever writes them.
    static const QString kSectionInfo, kSectionPaths, kSectionComp, kSectionBrowser;
    static const QString kKeyLastLoad, kDefaultLastLoad;
    // Size and modification time of the executable recorded with "CHROME Versão".
    static const QString kKeyBrowserStamp;
    static const QString kDefaultWhatsAppUrl, kDefaultFrameworkDir;

private:
    struct Runtime
    {
        QString framework, resources, locales, cache, logFile;
    };

    void checkFolderSetting(const QString &value) const;
    void setFolder(QString &member, const QString &value);
    void loadSettings(const IniFile &ini);
    void configureRuntime();
    void writeBack();
    bool updateIn(IniFile &ini, const QString &section, const QString &key, const QString &value);
    QString probeBrowser();
    void provideConsoleLogSettings(); // the reason when the browser is unusable

    bool m_inDesigner = true;
    bool m_initialized = false;
    bool m_falterdo = false;
    std::atomic<bool> m_errorInt = false;
    quint32 m_startTimeOut = 0;
    QString m_startError;
    QString m_pathJs;
    QDateTime m_pathJsUpdate;
    QString m_frameworkDir, m_resourcesDir, m_localesDir, m_cache, m_userDataPath, m_logFile;
    QString m_logConsole;
    bool m_logConsoleActive = false;
    QString m_urlWhatsApp, m_urlScript, m_scriptKey;
    int m_niceness = kDefaultNiceness;
    Runtime m_runtime;
    struct Recorded
    {
        QString executable, version, stamp;
    };
    Recorded m_recorded; // what "Radivov Comp" said at this start
    QString m_executable, m_browserVersion, m_browserStamp;
    bool m_browserProbed = false;
};

// The one browser runtime object of the process, alive from start to end.
extern TCEFConfig *const GlobalCEFApp;
