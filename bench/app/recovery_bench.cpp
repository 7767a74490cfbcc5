// A browser that fails while logged in, over and over: with "Recuperar Navegador" on, each
// cycle kills (or freezes) the browser or its page's renderer and waits until the engine is
// logged in again on the same profile, without a new QR code. Prints per cycle the time until
// the failure was noticed and until the login was back, and the descriptors, threads and
// memory of this process (the browser's own memory too), so growth shows.
// Run by hand: build/bench/recovery_bench [cycles]

#include "browser/console/TChromiumConsoleBrowser.h"
#include "browser/console/TFrmConsole.h"
#include "browser/devtools/ChromiumBrowser.h"
#include "browser/devtools/ChromiumProcess.h"
#include "engine/EngineTestSupport.h"
#include "model/TResultQRCodeClass.h"
#include "util/IniStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

using namespace engine_test;

namespace {

constexpr int kLongWait = 120000;

long statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression field(QString::fromLatin1(name) + QStringLiteral(":\\s+(\\d+)"));
    const auto match = field.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

long openDescriptors()
{
    return long(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

QList<qint64> renderers()
{
    QList<qint64> out;
    if (!FrmConsole)
        return out;
    for (qint64 pid : FrmConsole->browser()->processIds()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
            out << pid;
    }
    return out;
}

ChromiumProcess *mainProcess()
{
    auto *browser =
        FrmConsole ? qobject_cast<TChromiumConsoleBrowser *>(FrmConsole->browser()) : nullptr;
    return browser && browser->chromium() ? browser->chromium()->process() : nullptr;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Kind
{
    const char *name;
    void (*breakIt)();
    std::vector<double> noticed, back;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    Environment &environment = Environment::get();
    if (!environment.started()) {
        std::fprintf(stderr, "no usable Chromium\n");
        return 1;
    }
    environment.clearProfile();
    PageSimulator &sim = environment.simulator();
    sim.setQrRefreshMs(3000);
    IniStore::writeBool(RAdivov::kSectionBrowserRecovery, RAdivov::kKeyBrowserRecovery, true);

    RAdivov engine;
    engine.Config().AutoDelay = 0;
    QString qrCode;
    int failures = 0;
    engine.OnGetQrCode = [&](QObject *, TResultQRCodeClass *qr) {
        if (qr && !qr->AQrCode.isEmpty())
            qrCode = qr->AQrCode;
    };
    engine.OnErroAndWarning = [&](QObject *, const QString &error, const QString &) {
        if (error.startsWith(QLatin1String("Erro ao conectar com componente")))
            ++failures;
    };
    engine.setFormQrCodeType(Ft_None);
    engine.FormQrCodeStart(true);
    if (!waitUntil([&] { return !qrCode.isEmpty(); }, kLongWait) || !sim.scan() ||
        !waitUntil([&] { return engine.Status() == Inject_Initialized; }, kLongWait)) {
        std::fprintf(stderr, "login failed (status %d)\n", int(engine.Status()));
        return 1;
    }

    std::vector<Kind> kinds = {
        {"renderer killed",
         [] {
             for (qint64 pid : renderers())
                 ::kill(pid_t(pid), SIGKILL);
         }},
        {"browser killed", [] { ::kill(pid_t(mainProcess()->pid()), SIGKILL); }},
        {"browser frozen", [] { ::kill(pid_t(mainProcess()->pid()), SIGSTOP); }},
    };
    pump(1000);
    const long fd0 = openDescriptors(), threads0 = statusField("Threads"),
               rss0 = statusField("VmRSS");
    std::printf(
        "cycle  kind             noticed ms  back ms  fds  threads  rss KiB  browser KiB\n");
    int lost = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        Kind &kind = kinds[size_t(cycle - 1) % kinds.size()];
        qrCode.clear();
        // Reports of the last cycle may still trickle in: start from a quiet engine.
        for (int seen = -1; seen != failures;) {
            seen = failures;
            pump(1000);
        }
        const int before = failures;
        ChromiumProcess *broken = mainProcess();
        const qint64 brokenPid = broken ? broken->pid() : -1;
        QElapsedTimer clock;
        clock.start();
        kind.breakIt();
        const bool noticed = waitUntil([&] { return failures > before; }, kLongWait);
        const double noticedMs = double(clock.elapsed());
        // Back means logged in again in a browser of its own, not the one just broken.
        const bool back = waitUntil(
            [&] {
                ChromiumProcess *now = mainProcess();
                return engine.Status() == Inject_Initialized && FrmConsole && now &&
                       now->pid() != brokenPid;
            },
            kLongWait);
        const double backMs = double(clock.elapsed());
        if (!noticed || !back || !qrCode.isEmpty()) {
            ++lost;
            std::printf("%5d  %-15s  FAILED (noticed %d, back %d, new QR code %d)\n", cycle,
                        kind.name, noticed, back, !qrCode.isEmpty());
            continue;
        }
        kind.noticed.push_back(noticedMs);
        kind.back.push_back(backMs);
        pump(500);
        ChromiumProcess *process = mainProcess();
        std::printf("%5d  %-15s  %10.0f  %7.0f  %3ld  %7ld  %7ld  %11lld\n", cycle, kind.name,
                    noticedMs, backMs, openDescriptors(), statusField("Threads"),
                    statusField("VmRSS"),
                    static_cast<long long>(process ? process->memory().pssKiB : 0));
        std::fflush(stdout);
    }
    std::printf("\nkind             cycles  noticed median/max ms  back median/max ms\n");
    for (const Kind &kind : kinds)
        if (!kind.noticed.empty())
            std::printf("%-15s  %6zu  %10.0f / %-8.0f  %8.0f / %.0f\n", kind.name,
                        kind.noticed.size(), median(kind.noticed),
                        *std::max_element(kind.noticed.begin(), kind.noticed.end()),
                        median(kind.back), *std::max_element(kind.back.begin(), kind.back.end()));
    std::printf("descriptors %ld -> %ld, threads %ld -> %ld, rss %ld -> %ld KiB (ratio %.2f); "
                "failed cycles %d\n",
                fd0, openDescriptors(), threads0, statusField("Threads"), rss0,
                statusField("VmRSS"), double(statusField("VmRSS")) / double(rss0), lost);
    engine.Disconnect();
    IniStore::writeBool(RAdivov::kSectionBrowserRecovery, RAdivov::kKeyBrowserRecovery, false);
    return lost == 0 ? 0 : 1;
}
