// Sends through the engine into headless Chromium on the page simulator, with AutoDelay 0:
// how many sends per second reach the page, and the latency from RAdivov::Send to the page
// (p50/p99), for a burst from a request thread and for a paced stream. Then the memory held by
// pending delayed sends (AutoDelay long enough that none runs).
// Run by hand: build/bench/engine_bench [burst-sends] [pending-sends]

#include "browser/console/TFrmConsole.h"
#include "engine/EngineTestSupport.h"
#include "model/TResultQRCodeClass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace engine_test;

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Resident memory of this process in KiB.
long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// Every message the page receives through sendMessageToID also writes "BENCH <text>" to the
// page's console; the line comes back over the pipe, and its arrival time is recorded.
class Arrivals
{
public:
    explicit Arrivals(TFrmConsole &console)
    {
        console.ExecuteJS(QStringLiteral("(function(){var send=window.WAPI.sendMessageToID;"
                                         "window.WAPI.sendMessageToID=function(id,text){"
                                         "console.log('BENCH '+text);return send(id,text);};})();"),
                          true);
        QObject::connect(console.browser(), &TConsoleBrowser::ConsoleMessage, &m_context,
                         [this](const QString &line) {
                             bool number = false;
                             const int i = line.mid(6).toInt(&number);
                             if (line.startsWith(QLatin1String("BENCH ")) && number && i >= 0 &&
                                 size_t(i) < m_arrived.size())
                                 m_arrived[size_t(i)] = Clock::now();
                         });
    }
    void expect(int count)
    {
        m_arrived.assign(size_t(count), Clock::time_point{});
        m_sent.assign(size_t(count), Clock::time_point{});
    }
    void sent(int i) { m_sent[size_t(i)] = Clock::now(); }
    bool all() const
    {
        return std::none_of(m_arrived.begin(), m_arrived.end(),
                            [](Clock::time_point t) { return t == Clock::time_point{}; });
    }
    std::vector<double> latenciesMs() const
    {
        std::vector<double> out;
        for (size_t i = 0; i < m_sent.size(); ++i)
            out.push_back(
                std::chrono::duration<double, std::milli>(m_arrived[i] - m_sent[i]).count());
        return out;
    }
    Clock::time_point firstSent() const { return *std::min_element(m_sent.begin(), m_sent.end()); }
    Clock::time_point lastArrived() const
    {
        return *std::max_element(m_arrived.begin(), m_arrived.end());
    }

private:
    QObject m_context;
    std::vector<Clock::time_point> m_sent;
    std::vector<Clock::time_point> m_arrived;
};

bool login(RAdivov &engine, PageSimulator &sim)
{
    QString qr;
    engine.OnGetQrCode = [&](QObject *, TResultQRCodeClass *code) {
        if (code && !code->AQrCode.isEmpty())
            qr = code->AQrCode;
    };
    engine.setFormQrCodeType(Ft_None);
    engine.FormQrCodeStart(true);
    if (!waitUntil([&] { return !qr.isEmpty(); }, 120000) || !sim.scan())
        return false;
    return waitUntil([&] { return engine.Status() == Inject_Initialized; }, 120000);
}

void report(const char *what, int count, const Arrivals &arrivals)
{
    const auto lat = arrivals.latenciesMs();
    const double seconds =
        std::chrono::duration<double>(arrivals.lastArrived() - arrivals.firstSent()).count();
    std::printf("%-34s %6d sends  %8.0f sends/s  latency p50 %7.1f ms  p99 %7.1f ms\n", what, count,
                count / seconds, percentile(lat, 0.5), percentile(lat, 0.99));
}

// All sends from one request thread as fast as it can call.
void burst(RAdivov &engine, Arrivals &arrivals, int count)
{
    arrivals.expect(count);
    std::atomic<bool> done{false};
    std::thread caller([&] {
        for (int i = 0; i < count; ++i) {
            arrivals.sent(i);
            engine.Send(QStringLiteral("11911110001"), QString::number(i));
        }
        done = true;
    });
    waitUntil([&] { return done.load() && arrivals.all(); }, 300000);
    caller.join();
    report("burst from a request thread", count, arrivals);
}

// One send every 5 ms from the UI thread: the latency of an unloaded engine.
void paced(RAdivov &engine, Arrivals &arrivals, int count)
{
    arrivals.expect(count);
    for (int i = 0; i < count; ++i) {
        arrivals.sent(i);
        engine.Send(QStringLiteral("11911110001"), QString::number(i));
        pump(5);
    }
    waitUntil([&] { return arrivals.all(); }, 120000);
    report("paced, one every 5 ms", count, arrivals);
}

void pendingMemory(RAdivov &engine, int count)
{
    engine.Config().AutoDelay = 3600 * 1000; // none of them runs during the measurement
    pump(200);
    const long before = rssKiB();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i)
        engine.Send(QStringLiteral("11911110001"),
                    QStringLiteral("Mensagem de teste número %1 para a fila").arg(i));
    const qint64 ms = clock.elapsed();
    pump(200);
    const long after = rssKiB();
    std::printf("%d pending delayed sends: %zu waiting, %.1f MB resident more (%.0f bytes each), "
                "queued at %.0f calls/s\n",
                count, engine.pendingOperations(), (after - before) / 1024.0,
                (after - before) * 1024.0 / count, count * 1000.0 / std::max<qint64>(ms, 1));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int burstCount = argc > 1 ? std::max(100, atoi(argv[1])) : 5000;
    const int pendingCount = argc > 2 ? std::max(1000, atoi(argv[2])) : 100000;

    Environment &env = Environment::get();
    if (!env.started()) {
        std::fprintf(stderr, "no usable Chromium: %s\n", qPrintable(GlobalCEFApp->startError()));
        return 1;
    }
    env.clearProfile();
    RAdivov engine;
    engine.Config().AutoDelay = 0;
    if (!login(engine, env.simulator())) {
        std::fprintf(stderr, "login failed, status %d\n", int(engine.Status()));
        return 1;
    }
    Arrivals arrivals(*FrmConsole);
    pump(500);
    paced(engine, arrivals, 200);
    burst(engine, arrivals, burstCount);
    pendingMemory(engine, pendingCount);
    engine.Disconnect();
    return 0;
}
