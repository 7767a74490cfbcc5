#include "support/demo/DemoGateway.h"

#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/ProcessTable.h"
#include "util/UiThread.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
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
    m_process.setReadChannel(QProcess::StandardError);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    QObject::connect(&m_process, &QProcess::finished, [this](int code, QProcess::ExitStatus s) {
        UiThread::guarded("demo gateway finished", [&] { finished(code, s); });
    });
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { UiThread::guarded("demo gateway output", [&] { pump(); }); });
}

DemoGateway::~DemoGateway()
{
    stop();
}

void DemoGateway::launch()
{
    m_said.clear();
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
    if (const QString why = waitListening(kStartMs); !why.isEmpty()) {
        *error = why;
        return false;
    }
    return true;
}

void DemoGateway::pump()
{
    const QByteArray bytes = m_process.readAllStandardError();
    if (bytes.isEmpty())
        return;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    m_said += bytes;
}

QString DemoGateway::waitListening(int timeoutMs)
{
    static const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
    // The gateway stays up when its server cannot start: its status line says why.
    static const QRegularExpression failed(QStringLiteral("Servidor Esta com Erro![^\\n]*"));
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pump();
        const QString said = QString::fromLocal8Bit(m_said);
        if (const auto match = listening.match(said); match.hasMatch()) {
            const int port = match.captured(1).toInt();
            if (m_port != 0 && port != m_port)
                return QStringLiteral("the gateway listens on port %1, not %2")
                    .arg(port)
                    .arg(m_port);
            m_port = port;
            return {};
        }
        if (const auto match = failed.match(said); match.hasMatch())
            return QStringLiteral("the gateway cannot listen: ") + match.captured(0).trimmed();
        // Watched through /proc: QProcess sees an exit only when the event loop runs.
        const auto entry = ProcessTable::entry(m_pid);
        if (!running() || !entry || entry->state == 'Z')
            return QStringLiteral("the gateway ended before it listened");
        if (deadline.hasExpired())
            return m_port == 0
                       ? QStringLiteral("the gateway did not listen in time")
                       : QStringLiteral("the gateway did not listen on port %1").arg(m_port);
        m_process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(200))));
    }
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
            const bool back = waitListening(kStartMs).isEmpty();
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
    // A pid can be reused once its process is gone; the start time tells the killed process from a
    // newcomer with the same number.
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
