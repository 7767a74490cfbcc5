#include "support/TestFolder.h"
#include "support/WebhookReceiver.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

using namespace std::chrono_literals;

namespace {

constexpr int kBurst = 1000;

// Starts the child and reads its "stored N" lines; answers the last N seen when `until` says stop.
int runChild(QProcess &child, const QStringList &args, const std::function<bool(int)> &until)
{
    child.setProgram(RZ_WEBHOOK_CHILD);
    child.setArguments(args);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted(20000))
        return -1;
    int stored = 0;
    QByteArray pending;
    while (child.state() == QProcess::Running || child.bytesAvailable() > 0) {
        if (!child.canReadLine() && !child.waitForReadyRead(60000))
            break;
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("stored "))
                stored = line.mid(7).toInt();
            if (until(stored) || line == "done")
                return stored;
        }
    }
    return stored;
}

} // namespace

TEST(WebhookCrash, KilledMidBurstAndStartedAgainEveryMessageArrivesInOrder)
{
    TestFolder folder;
    WebhookReceiver receiver;
    const QStringList args = {folder.file("Webhook.db"), QString::fromStdString(receiver.url()),
                              QString::number(kBurst)};

    QProcess first;
    const int acknowledged = runChild(first, args, [](int stored) { return stored >= 300; });
    first.kill(); // SIGKILL in the middle of the burst and of its deliveries
    ASSERT_TRUE(first.waitForFinished(20000));
    ASSERT_GE(acknowledged, 300);
    ASSERT_LT(acknowledged, kBurst) << "the burst ended before the kill: nothing was tested";

    QProcess second;
    runChild(second, args, [](int) { return false; });
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // At least once each, and the first arrival of each in order.
    std::set<int> seen;
    int lastNew = -1;
    for (const auto &r : receiver.requests()) {
        const int n = nlohmann::json::parse(r.body)["dados"]["n"].get<int>();
        if (seen.insert(n).second) {
            EXPECT_GT(n, lastNew);
            lastNew = n;
        }
    }
    EXPECT_EQ(seen.size(), size_t(kBurst));
    // Redelivery after a crash is limited to what was in flight.
    EXPECT_LT(receiver.count(), size_t(kBurst) + 70);
}
