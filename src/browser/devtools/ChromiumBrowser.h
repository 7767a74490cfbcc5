#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class ChromiumProcess;
class DevToolsConnection;
class DevToolsPage;

// One running browser: its processes, the DevTools connection over its pipe and the page the
// system drives. Notices an unexpected end at once (pipe end or process exit, whichever comes
// first) and reports it once through gone(); commands still pending then fail. close() ends it
// in order: Browser.close, a bounded wait, SIGTERM, another bounded wait, SIGKILL to all of its
// processes. closed() follows every end, expected or not, once no process of it is left.
class ChromiumBrowser : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Running, Closing, Gone, Closed };
    static constexpr int CloseGraceMs = 5000;
    static constexpr int TerminateGraceMs = 3000;

    explicit ChromiumBrowser(QObject *parent = nullptr);
    // Still running: our end of the pipe is closed (the browser's cue to quit), then the
    // process is ended with bounded waits, blocking.
    ~ChromiumBrowser() override;

    void setOutputFile(const QString &path) { m_outputFile = path; }
    void setNiceness(int niceness) { m_niceness = niceness; } // see ChromiumProcess
    // How long close() waits after Browser.close, then after SIGTERM.
    void setCloseGrace(int afterCloseMs, int afterTerminateMs)
    {
        m_closeGraceMs = afterCloseMs;
        m_terminateGraceMs = afterTerminateMs;
    }
    bool start(const QString &executable, const QStringList &arguments, QString *error);
    void close();
    // The browser is of no use any more although its process runs (page crashed or detached,
    // page or browser not answering): reported as an unexpected end (gone). A browser that
    // still answers is then closed as close() does, with short waits (it writes its profile,
    // the stored login among it, to disk); otherwise every process of it is killed at once.
    // Does nothing unless running.
    void fail(const QString &reason, bool stillAnswers = false);
    static constexpr int FailedCloseGraceMs = 2000;

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running; }
    // Valid after start(); replaced by the next start().
    DevToolsConnection *connection() const { return m_connection; }
    DevToolsPage *page() const { return m_page; }
    ChromiumProcess *process() const { return m_process; }

Q_SIGNALS:
    void gone(const QString &reason);
    void closed();

private:
    void onConnectionLost(const QString &reason);
    void onProcessExited(const QString &description);
    void onProcessFinished();
    void becomeGone(const QString &reason);
    void escalate();
    void discard();

    State m_state = State::Idle;
    QString m_outputFile;
    int m_niceness = 0;
    ChromiumProcess *m_process = nullptr;
    DevToolsConnection *m_connection = nullptr;
    DevToolsPage *m_page = nullptr;
    QTimer m_closeTimer;
    int m_closeStage = 0;
    int m_closeGraceMs = CloseGraceMs;
    int m_terminateGraceMs = TerminateGraceMs;
};
