#include "support/demo/DemoGateway.h"

#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/ProcessTable.h"
#include "util/UiThread.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
constexpr int kSupervisedExitCode = 75; // the gateway's restart after a logout
constexpr int kStartMs = 60000;         // a loaded machine starts slowly
constexpr int kStopMs = 30000;          // the gateway's own bound for its browser
} // namespace

DemoGateway::DemoGateway(QString program, QString appFolder, const QString &privateRoot, int port)
    : m_program(std::move(program)), m_appFolder(std::move(appFolder)), m_port(port)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), privateRoot + "/config");
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), privateRoot + "/runtime");
    env.remove(QStringLiteral("INVOCATION_ID"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    QObject::connect(&m_process, &QProcess::finished, [this](int code, QProcess::ExitStatus s) {
        UiThread::guarded("demo gateway finished", [&] { finished(code, s); });
    });
}

DemoGateway::~DemoGateway()
{
    stop();
}

void DemoGateway::launch()
{
    m_process.start(m_program,
                    {"--headless", "--supervised", "--no-terminal-qr", "--app-dir", m_appFolder});
    if (m_process.waitForStarted(kStartMs)) {
        m_pid = m_process.processId();
        m_pids << m_pid;
    }
}

bool DemoGateway::start(QString *error)
{
    m_stopping = false;
    launch();
    if (m_pid == 0 || !running()) {
        *error = QStringLiteral("the gateway %1 does not start: %2")
                     .arg(m_program, m_process.errorString());
        return false;
    }
    if (!waitListening(kStartMs)) {
        *error = QStringLiteral("the gateway did not listen on port %1").arg(m_port);
        return false;
    }
    return true;
}

bool DemoGateway::waitListening(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Watched through /proc: QProcess sees an exit only when the event loop runs.
    const auto alive = [this] {
        const auto entry = ProcessTable::entry(m_pid);
        return entry && entry->state != 'Z';
    };
    while (!deadline.hasExpired() && alive()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (socket.waitForConnected(1000))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void DemoGateway::finished(int exitCode, QProcess::ExitStatus status)
{
    if (m_stopping)
        return;
    const bool restart = status == QProcess::NormalExit && exitCode == kSupervisedExitCode;
    if (!restart) {
        if (onEvent)
            onEvent(QStringLiteral("the gateway ended (%1 %2)")
                        .arg(status == QProcess::NormalExit ? "exit status" : "signal")
                        .arg(exitCode));
        killBrowsers();
        if (onGone)
            onGone(exitCode);
        return;
    }
    if (onEvent)
        onEvent(QStringLiteral("the gateway logged out and restarts with an empty profile"));
    // Started from a later turn of the event loop: QProcess is still finishing this one.
    QTimer::singleShot(0, &m_process, [this] {
        UiThread::guarded("demo gateway restart", [this] {
            if (m_stopping)
                return;
            launch();
            const bool back = waitListening(kStartMs);
            if (onEvent)
                onEvent(back ? QStringLiteral("the gateway is back on port %1 (process %2)")
                                   .arg(m_port)
                                   .arg(m_pid)
                             : QStringLiteral("the gateway did not come back"));
        });
    });
}

void DemoGateway::stop()
{
    m_stopping = true;
    if (running()) {
        m_process.terminate();
        if (!m_process.waitForFinished(kStopMs)) {
            m_process.kill();
            m_process.waitForFinished(kStopMs);
        }
    }
    killBrowsers();
}

void DemoGateway::killBrowsers() const
{
    QList<std::pair<qint64, qint64>> left; // pid, start time
    for (const qint64 owner : m_pids) {
        for (const qint64 pid : ChromiumProcess::processesOf(owner)) {
            if (const auto entry = ProcessTable::entry(pid)) {
                ::kill(pid_t(pid), SIGKILL);
                left.append({pid, entry->startTime});
            }
        }
    }
    QDeadlineTimer deadline(10000);
    for (const auto &[pid, startTime] : left) {
        while (ProcessTable::isAlive(pid, startTime) && !deadline.hasExpired())
            QThread::msleep(20);
    }
}
