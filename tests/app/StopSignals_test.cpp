#include "app/StopSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {
int waitForStop(StopSignals &signals, int signo)
{
    int received = 0;
    QObject::connect(&signals, &StopSignals::stopRequested, [&](int s) { received = s; });
    std::raise(signo);
    QDeadlineTimer deadline(30000);
    while (received == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return received;
}

TEST(StopSignalsTest, TermIntAndHupArriveInTheEventLoop)
{
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        StopSignals signals;
        EXPECT_EQ(waitForStop(signals, signo), signo);
        // After the first one the default action is back, so a stuck exit can be interrupted.
        struct sigaction current = {};
        sigaction(signo, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
}
} // namespace
