// Memory of one logged-in session: the PSS of this process (engine and page simulator) and of
// every browser process it started, after a login on the page simulator and a short settle.
// Two sessions in turn: the browser with every helper process (compactProcesses off), then as
// shipped; the ratio of the two totals closes the run. Then the shipped session again while a
// second account's session (a copy of this program, `--hold`) runs beside it: the share of one
// account when several run on one machine, since both browsers map the same program files.
// Further switches to try go in RZ_EXTRA_BROWSER_ARGS (split by spaces, appended to all).
// Run by hand: build/bench/density_bench [settle-seconds]

#include "browser/devtools/ProcessTable.h"
#include "engine/EngineTestSupport.h"
#include "model/TResultQRCodeClass.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <cstdio>
#include <cstring>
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

// The second account's program and its browser, left out of this session's figures.
qint64 otherAccount = 0;

QList<qint64> descendantsOf(qint64 root)
{
    QHash<qint64, qint64> parent;
    for (qint64 pid : ProcessTable::pids())
        if (const auto e = ProcessTable::entry(pid))
            parent.insert(pid, e->parent);
    QList<qint64> out;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        qint64 p = it.value();
        bool other = it.key() == otherAccount;
        for (int depth = 0; p > 1 && depth < 64 && !other; ++depth, p = parent.value(p, 0)) {
            if (p == otherAccount)
                other = true;
            else if (p == root) {
                out << it.key();
                break;
            }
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

// One login, settle, measurement (or, for the second account, a wait until the input closes)
// and logout; the session's total PSS in KiB, -1 on failure.
qint64 session(Environment &env, bool compact, int settleSeconds, const char *title,
               bool hold = false)
{
    GlobalCEFApp->compactProcesses = compact;
    if (!hold)
        std::printf("\n== %s\nbrowser arguments: %s\n", title,
                    qPrintable(GlobalCEFApp->launchCommand().arguments.join(QLatin1Char(' '))));
    env.clearProfile();
    qint64 total = -1;
    {
        RAdivov engine;
        if (login(engine, env.simulator())) {
            pump(settleSeconds * 1000);
            if (hold) {
                std::printf("ready\n");
                std::fflush(stdout);
                char line[64];
                while (std::fgets(line, sizeof line, stdin)) {
                }
                total = 0;
            } else {
                total = measure();
            }
        } else {
            std::fprintf(stderr, "login failed, status %d\n", int(engine.Status()));
        }
        engine.Disconnect();
        waitUntil([&] { return descendantsOf(::getpid()).isEmpty(); }, 30000);
    }
    env.clearProfile();
    return total;
}

// The second account: this program again, holding a logged-in session until told to stop.
qint64 besideAnother(Environment &env, int settleSeconds, const char *self)
{
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QString::fromLocal8Bit(self),
                {QStringLiteral("--hold"), QString::number(settleSeconds)});
    QByteArray said;
    waitUntil(
        [&] {
            said += other.readAllStandardOutput();
            return said.contains("ready") || other.state() == QProcess::NotRunning;
        },
        180000);
    otherAccount = other.processId();
    qint64 total = -1;
    if (said.contains("ready"))
        total = session(env, true, settleSeconds, "compact browser, a second account running");
    else
        std::fprintf(stderr, "the second account did not log in\n");
    other.closeWriteChannel();
    if (!other.waitForFinished(60000)) {
        other.kill();
        other.waitForFinished();
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
    const int argSettle = hold ? 2 : 1;
    const int settleSeconds = argc > argSettle ? std::max(1, atoi(argv[argSettle])) : 10;

    Environment &env = Environment::get();
    if (!env.started()) {
        std::fprintf(stderr, "no usable Chromium: %s\n", qPrintable(GlobalCEFApp->startError()));
        return 1;
    }
    const QByteArray extra = qgetenv("RZ_EXTRA_BROWSER_ARGS");
    if (!extra.isEmpty())
        GlobalCEFApp->extraArguments =
            QString::fromLocal8Bit(extra).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (hold)
        return session(env, true, settleSeconds, "", true) < 0 ? 1 : 0;
    const qint64 before = session(env, false, settleSeconds, "every helper process");
    const qint64 after = session(env, true, settleSeconds, "compact browser (as shipped)");
    const qint64 beside = besideAnother(env, settleSeconds, argv[0]);
    if (before <= 0 || after <= 0 || beside <= 0)
        return 1;
    std::printf("\nsession PSS: %.1f MiB with every helper, %.1f MiB compact (ratio %.2f)\n",
                before / 1024.0, after / 1024.0, double(after) / double(before));
    std::printf("one account of two on one machine: %.1f MiB (ratio to alone %.2f)\n",
                beside / 1024.0, double(beside) / double(after));
    return 0;
}
