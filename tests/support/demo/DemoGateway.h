#pragma once

#include <QList>
#include <QProcess>
#include <QString>

#include <functional>

// The gateway program as the demo runs it: headless, on the demo's application folder and port.
// It runs in a process group of its own (a Ctrl-C at the terminal reaches the demo alone, which
// then stops it in order) and supervised: the restart after a logout is its exit with status 75
// and a new start here, so no restart script outlives the demo. A demo killed outright takes
// the gateway with it (it gets SIGTERM when its parent dies).
class DemoGateway
{
public:
    // privateRoot: a folder of the demo's own where the gateway keeps its key file
    // (XDG_CONFIG_HOME) and its browser its runtime files (XDG_RUNTIME_DIR; without one the
    // browser's sound client leaves a folder in /tmp), so nothing of the run stays behind.
    DemoGateway(QString program, QString appFolder, const QString &privateRoot, int port);
    ~DemoGateway();
    DemoGateway(const DemoGateway &) = delete;
    DemoGateway &operator=(const DemoGateway &) = delete;

    // port 0: the gateway binds any free port and names it on its standard error; port() is
    // that port once start() succeeded.
    // Starts the gateway and waits until it says it listens; false (with the reason) as soon as
    // it says it cannot listen or ends, or when it did not listen in time.
    bool start(QString *error);
    // SIGTERM (the gateway's orderly exit), a bounded wait, SIGKILL; then whatever is left of
    // the browsers of every gateway process this demo started is killed and waited for.
    void stop();

    int port() const { return m_port; }
    qint64 pid() const { return m_pid; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // One line for the person at the terminal: exits, restarts.
    std::function<void(const QString &)> onEvent;
    // The gateway ended for good (not a restart).
    std::function<void(int exitCode)> onGone;

private:
    void launch();
    // The gateway's standard error, forwarded to ours and kept for its port line.
    void pump();
    // Until the gateway names its port: the empty string, or why it does not listen.
    QString waitListening(int timeoutMs);
    void finished(int exitCode, QProcess::ExitStatus status);
    void killBrowsers() const;

    QString m_program, m_appFolder;
    int m_port;
    QProcess m_process;
    qint64 m_pid = 0;
    QByteArray m_said;    // what the running gateway process wrote on its standard error
    QList<qint64> m_pids; // every gateway process started, for their browsers
    bool m_stopping = false;
};
