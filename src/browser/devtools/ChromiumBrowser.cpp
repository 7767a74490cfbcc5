#include "browser/devtools/ChromiumBrowser.h"

#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/DevToolsConnection.h"
#include "browser/devtools/DevToolsPage.h"
#include "util/UiThread.h"

#include <QPointer>
#include <algorithm>

ChromiumBrowser::ChromiumBrowser(QObject *parent) : QObject(parent)
{
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this,
            [this] { UiThread::guarded("browser close", [this] { escalate(); }); });
}

ChromiumBrowser::~ChromiumBrowser()
{
    m_closeTimer.stop();
    discard();
}

// Drops the current browser without signals; the process object ends what is still running.
void ChromiumBrowser::discard()
{
    if (m_connection)
        m_connection->disconnect(this);
    if (m_process)
        m_process->disconnect(this);
    delete m_page;
    delete m_connection; // closes our pipe ends first: the browser takes that as its cue to quit
    delete m_process;
    m_page = nullptr;
    m_connection = nullptr;
    m_process = nullptr;
}

bool ChromiumBrowser::start(const QString &executable, const QStringList &arguments, QString *error)
{
    if (m_state == State::Running || m_state == State::Closing || m_state == State::Gone) {
        if (error)
            *error = QStringLiteral("the browser is already running");
        return false;
    }
    discard();
    m_process = new ChromiumProcess(this);
    m_process->setOutputFile(m_outputFile);
    m_process->setNiceness(m_niceness);
    if (!m_process->start(executable, arguments, error)) {
        discard();
        return false;
    }
    m_connection = new DevToolsConnection(this);
    m_connection->open(m_process->takeReadFd(), m_process->takeWriteFd());
    m_page = new DevToolsPage(m_connection, this);
    connect(m_connection, &DevToolsConnection::disconnected, this,
            &ChromiumBrowser::onConnectionLost);
    connect(m_process, &ChromiumProcess::exited, this, &ChromiumBrowser::onProcessExited);
    connect(m_process, &ChromiumProcess::finished, this, &ChromiumBrowser::onProcessFinished);
    m_state = State::Running;
    return true;
}

void ChromiumBrowser::close()
{
    switch (m_state) {
    case State::Running:
        m_state = State::Closing;
        m_process->expectExit();
        m_connection->send(QStringLiteral("Browser.close"));
        m_closeStage = 0;
        m_closeTimer.start(m_closeGraceMs);
        break;
    case State::Idle:
    case State::Closed:
        QMetaObject::invokeMethod(this, &ChromiumBrowser::closed, Qt::QueuedConnection);
        break;
    case State::Closing:
    case State::Gone:
        break; // closed() follows once the processes are gone
    }
}

void ChromiumBrowser::fail(const QString &reason, bool stillAnswers)
{
    if (m_state != State::Running)
        return;
    if (!stillAnswers) {
        becomeGone(reason);
        return;
    }
    m_state = State::Gone;
    QPointer<ChromiumBrowser> self(this);
    Q_EMIT gone(reason);
    if (!self || !m_connection || m_state != State::Gone)
        return;
    m_connection->send(QStringLiteral("Browser.close"));
    m_closeStage = 0;
    m_closeTimer.start(std::min(m_closeGraceMs, FailedCloseGraceMs));
}

void ChromiumBrowser::escalate()
{
    if ((m_state != State::Closing && m_state != State::Gone) || !m_process)
        return;
    if (m_closeStage++ == 0) {
        m_process->terminate();
        m_closeTimer.start(m_state == State::Gone ? std::min(m_terminateGraceMs, FailedCloseGraceMs)
                                                  : m_terminateGraceMs);
    } else {
        m_process->kill();
    }
}

void ChromiumBrowser::onConnectionLost(const QString &reason)
{
    if (m_state == State::Running)
        becomeGone(reason);
}

void ChromiumBrowser::onProcessExited(const QString &description)
{
    m_closeTimer.stop();
    if (m_state == State::Running) {
        // Replies the browser wrote before it ended are still delivered, then the pipe's end.
        QPointer<ChromiumBrowser> self(this);
        m_connection->drain();
        if (!self)
            return;
        if (m_state == State::Running)
            becomeGone(description);
    }
    if (m_connection)
        m_connection->close(description);
}

void ChromiumBrowser::becomeGone(const QString &reason)
{
    m_state = State::Gone;
    m_closeTimer.stop();
    QPointer<ChromiumBrowser> self(this);
    Q_EMIT gone(reason);
    if (self && m_process)
        m_process->kill(); // a browser without its pipe is of no use; end the rest of it
}

void ChromiumBrowser::onProcessFinished()
{
    m_state = State::Closed;
    Q_EMIT closed();
}
