// Script round trips through the console: a script run in the page (Runtime.evaluate over the
// DevTools pipe) writes an answer line to the page's console, which comes back through the
// pipe, the console's intake and routing to the engine's notification. Measures sequential
// latency (p50/p99), pipelined throughput, a large answer, and the browser's memory.
// Run by hand: build/bench/console_bench [round-trips]

#include "browser/ConsoleTestSupport.h"
#include "browser/console/TCEFConfig.h"
#include "browser/console/TChromiumConsoleBrowser.h"
#include "browser/devtools/ChromiumBrowser.h"
#include "browser/devtools/ChromiumProcess.h"
#include "support/PageSimulator.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace console_test;

namespace {

// A script whose answer is routed as the own number (a direct notification carrying text).
QString answerScript(int id, int padding = 0)
{
    return QStringLiteral("console.log(JSON.stringify({name:'getMyNumber',result:JSON.stringify("
                          "{result:'%1'+'x'.repeat(%2)+'@c.us'})}));")
        .arg(id)
        .arg(padding);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;

    TestFolder folder;
    PageSimulator sim;
    IniStore::writeString(TCEFConfig::kSectionBrowser, "URL WhatsApp", sim.url());
    if (!GlobalCEFApp->StartMainProcess()) {
        std::fprintf(stderr, "no usable Chromium: %s\n", qPrintable(GlobalCEFApp->startError()));
        return 1;
    }
    OwnerStub owner;
    owner.engine = false;
    QElapsedTimer launch;
    launch.start();
    auto *console = new TFrmConsole();
    owner.attach(*console);
    console->Connect();
    const qint64 launchMs = launch.elapsed();
    if (!sim.waitForView("qr", 60000)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    auto answers = [&] { return owner.count(Th_GetMyNumber); };

    auto waitAnswers = [&](int from, int count) {
        while (answers() - from < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    // Sequential: one script, wait for its answer, next; milliseconds per round trip.
    auto sequential = [&](int count, int padding) {
        std::vector<double> out;
        out.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const int from = answers();
            QElapsedTimer clock;
            clock.start();
            console->ExecuteJS(answerScript(i, padding), true);
            waitAnswers(from, 1);
            out.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        return out;
    };
    // Pipelined: every script sent at once, then all answers awaited; evaluations per second.
    auto pipelined = [&](bool direct) {
        const int from = answers();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < rounds; ++i)
            console->ExecuteJS(answerScript(i), direct);
        waitAnswers(from, rounds);
        return rounds / (double(clock.nsecsElapsed()) / 1e9);
    };

    const std::vector<double> latencies = sequential(rounds, 0);
    const double perSecond = pipelined(true);
    const double deferredPerSecond = pipelined(false);         // one posted UI task per script
    const std::vector<double> large = sequential(20, 1 << 20); // 1 MiB answers

    auto *chromium = static_cast<TChromiumConsoleBrowser *>(console->browser())->chromium();
    const ChromiumProcess::Memory memory = chromium->process()->memory();

    std::printf("console_bench: %d round trips (page: simulator, Chromium headless)\n", rounds);
    std::printf("  launch to connected:          %lld ms\n", static_cast<long long>(launchMs));
    std::printf("  sequential round trip:        p50 %.3f ms  p99 %.3f ms  (%.0f/s)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99),
                1000.0 / percentile(latencies, 0.5));
    std::printf("  pipelined, direct:            %.0f evaluations/s\n", perSecond);
    std::printf("  pipelined, deferred:          %.0f evaluations/s\n", deferredPerSecond);
    std::printf("  1 MiB answer round trip:      p50 %.2f ms  p99 %.2f ms\n",
                percentile(large, 0.5), percentile(large, 0.99));
    std::printf("  browser memory:               RSS %.1f MiB, PSS %.1f MiB in %d processes\n",
                memory.rssKiB / 1024.0, memory.pssKiB / 1024.0, memory.processes);

    console->postShutdown();
    QPointer<TFrmConsole> watched(console);
    waitUntil([&] { return watched.isNull(); }, 60000);
    return 0;
}
