// Script round trips through the DevTools pipe and the memory of an idle headless Chromium.
// Usage: devtools_bench [evaluations] (default 5000)

#include "../../../tests/browser/DevToolsTestSupport.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace devtools_test;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> sorted, double p)
{
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

// One evaluation at a time: each waits for the previous reply.
void sequential(BrowserUnderTest &b, int count)
{
    std::vector<double> latencies;
    latencies.reserve(size_t(count));
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto sent = Clock::now();
        const DevToolsReply r = b.evaluate(QStringLiteral("%1 + 1").arg(i));
        if (!r.ok || r.value().toInt() != i + 1) {
            std::printf("evaluation %d failed: %s\n", i, qPrintable(r.errorMessage));
            return;
        }
        latencies.push_back(msSince(sent));
    }
    const double total = msSince(start);
    std::printf("sequential round trips: %d in %.0f ms = %.0f evaluations/s; latency p50 %.3f ms, "
                "p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                count, total, count / total * 1000, percentile(latencies, 0.50),
                percentile(latencies, 0.90), percentile(latencies, 0.99),
                *std::max_element(latencies.begin(), latencies.end()));
}

// All evaluations sent at once; replies counted as they come.
void pipelined(BrowserUnderTest &b, int count)
{
    int answered = 0, failed = 0;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        b.browser.page()->evaluate(QStringLiteral("%1 * 2").arg(i), [&](const DevToolsReply &r) {
            ++answered;
            failed += r.ok ? 0 : 1;
        });
    waitUntil([&] { return answered == count; }, 120000);
    const double total = msSince(start);
    std::printf("pipelined: %d in %.0f ms = %.0f evaluations/s (%d failed)\n", answered, total,
                answered / total * 1000, failed);
}

void largeReplies(BrowserUnderTest &b, int count, int bytes)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        if (b.evaluate(QStringLiteral("'x'.repeat(%1)").arg(bytes)).value().toString().size() !=
            bytes)
            std::printf("large reply %d incomplete\n", i);
    const double total = msSince(start);
    std::printf("large replies: %d x %d KiB in %.0f ms = %.1f MiB/s\n", count, bytes / 1024, total,
                double(count) * bytes / (1024.0 * 1024.0) / (total / 1000));
}

void memory(BrowserUnderTest &b)
{
    b.navigate(QStringLiteral("about:blank"));
    waitUntil([] { return false; }, 5000); // let start-up work settle
    const ChromiumProcess::Memory m = b.browser.process()->memory();
    std::printf("idle on a blank page: %d processes, RSS %.1f MiB (sum), PSS %.1f MiB (sum)\n",
                m.processes, m.rssKiB / 1024.0, m.pssKiB / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;

    const auto launch = Clock::now();
    BrowserUnderTest b;
    if (!b.ready()) {
        std::printf("browser not ready: %s\n", qPrintable(b.error));
        return 1;
    }
    std::printf("launch to attached page: %.0f ms\n", msSince(launch));

    for (int i = 0; i < 200; ++i) // warm-up
        b.evaluate(QStringLiteral("1"));
    sequential(b, count);
    pipelined(b, count);
    largeReplies(b, 50, 1024 * 1024);
    memory(b);

    const auto closing = Clock::now();
    const bool closed = b.closeAndWait();
    std::printf("close (Browser.close until every process is gone): %.0f ms%s\n", msSince(closing),
                closed ? "" : " (not confirmed)");
    return 0;
}
