// Memory of one logged-in session: the PSS of this process (engine and page simulator) and of
// every browser process it started, after a login on the page simulator and a short settle.
// Two sessions in turn: the browser with every helper process (compactProcesses off), then as
// shipped; the ratio of the two totals closes the run. Further switches to try go in
// RZ_EXTRA_BROWSER_ARGS (split by spaces, appended to both).
// Run by hand: build/bench/density_bench [settle-seconds]

#include "browser/ProcessTable.h"
#include "engine/EngineTestSupport.h"
#include "model/TResultQRCodeClass.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <cstdio>
#include <unistd.h>

using namespace engine_test;

namespace {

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

QList<qint64> descendantsOf(qint64 root)
{
    QHash<qint64, qint64> parent;
    for (qint64 pid : ProcessTable::pids())
        if (const auto e = ProcessTable::entry(pid))
            parent.insert(pid, e->parent);
    QList<qint64> out;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        qint64 p = it.value();
        for (int depth = 0; p > 1 && depth < 64; ++depth, p = parent.value(p, 0))
            if (p == root) {
                out << it.key();
                break;
            }
    }
    return out;
}

// The --type= of a Chromium process ("browser" when it has none).
QString roleOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    QString role = QStringLiteral("browser");
    // Chromium rewrites its command line into one space-separated string.
    for (const QByteArray &arg : file.readAll().replace('\0', ' ').split(' ')) {
        if (arg.startsWith("--type="))
            role = QString::fromLatin1(arg.mid(7));
        if (arg.startsWith("--utility-sub-type="))
            role += QLatin1Char(' ') + QString::fromLatin1(arg.mid(19));
    }
    return role;
}

qint64 measure()
{
    qint64 rss = 0, pss = 0, browserPss = 0;
    ProcessTable::memoryKiB(::getpid(), &rss, &pss);
    std::printf("%-44s %8.1f MiB PSS\n", "gateway (engine + simulator, this process)",
                pss / 1024.0);
    const QList<qint64> browser = descendantsOf(::getpid());
    for (qint64 pid : browser) {
        qint64 r = 0, p = 0;
        if (!ProcessTable::memoryKiB(pid, &r, &p))
            continue;
        browserPss += p;
        std::printf("  %-42s %8.1f MiB PSS\n", qPrintable(roleOf(pid)), p / 1024.0);
    }
    std::printf("%-44s %8.1f MiB PSS in %lld processes\n", "browser", browserPss / 1024.0,
                static_cast<long long>(browser.size()));
    std::printf("%-44s %8.1f MiB PSS\n", "session total", (pss + browserPss) / 1024.0);
    return pss + browserPss;
}

// One login, settle, measurement and logout; the session's total PSS in KiB, -1 on failure.
qint64 session(Environment &env, bool compact, int settleSeconds)
{
    GlobalCEFApp->compactProcesses = compact;
    std::printf("\n== %s\nbrowser arguments: %s\n",
                compact ? "compact browser (as shipped)" : "every helper process",
                qPrintable(GlobalCEFApp->launchCommand().arguments.join(QLatin1Char(' '))));
    env.clearProfile();
    qint64 total = -1;
    {
        RAdivov engine;
        if (login(engine, env.simulator())) {
            pump(settleSeconds * 1000);
            total = measure();
        } else {
            std::fprintf(stderr, "login failed, status %d\n", int(engine.Status()));
        }
        engine.Disconnect();
        waitUntil([&] { return descendantsOf(::getpid()).isEmpty(); }, 30000);
    }
    env.clearProfile();
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int settleSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    Environment &env = Environment::get();
    if (!env.started()) {
        std::fprintf(stderr, "no usable Chromium: %s\n", qPrintable(GlobalCEFApp->startError()));
        return 1;
    }
    const QByteArray extra = qgetenv("RZ_EXTRA_BROWSER_ARGS");
    if (!extra.isEmpty())
        GlobalCEFApp->extraArguments =
            QString::fromLocal8Bit(extra).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qint64 before = session(env, false, settleSeconds);
    const qint64 after = session(env, true, settleSeconds);
    if (before <= 0 || after <= 0)
        return 1;
    std::printf("\nsession PSS: %.1f MiB with every helper, %.1f MiB compact (ratio %.2f)\n",
                before / 1024.0, after / 1024.0, double(after) / double(before));
    return 0;
}
