#include "app/StopSignals.h"

#include "util/UiThread.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
// SIGHUP too: a closed terminal or a service manager's hang-up would otherwise end the process
// at once and leave the browser and its temporary folder behind.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signo)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void setHandler(int signo, void (*handler)(int), int flags)
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    ::sigaction(signo, &sa, nullptr);
}
} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] >= 0)
        throw std::logic_error("StopSignals installed twice");
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this,
            [this] { UiThread::guarded("stop signal", [this] { readPipe(); }); });
    // SA_RESETHAND: the first signal asks for the orderly exit, a second one ends the process.
    for (const int signo : kStopSignals)
        setHandler(signo, onSignal, SA_RESTART | SA_RESETHAND);
}

StopSignals::~StopSignals()
{
    for (const int signo : kStopSignals)
        setHandler(signo, SIG_DFL, 0);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void StopSignals::readPipe()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last == 0)
        return;
    // From here on the exit path runs; a further signal of any kind ends the process.
    for (const int signo : kStopSignals)
        setHandler(signo, SIG_DFL, 0);
    Q_EMIT stopRequested(last);
}
