// Memory of concurrent file sends: this process's RSS (the gateway's engine, console and
// DevTools client) while N files of M MiB are sent at once to the page simulator through
// headless Chromium, and after. The simulator runs in a child process (a copy of this program,
// `--simulator`), so what the page reports back (each file's whole data URI) stays out of the
// figures. Peak: VmHWM after clear_refs, and the highest sampled VmRSS; after: VmRSS once every
// file reached the page and a few seconds passed.
// Run by hand: build/bench/file_send_memory_bench [files=20] [mib=50] [settle-seconds=5]

#include "browser/console/TCEFConfig.h"
#include "engine/RAdivov.h"
#include "model/TResultQRCodeClass.h"
#include "support/PageSimulator.h"
#include "support/TestFolder.h"
#include "util/AppFolder.h"
#include "util/IniStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// The child: a page simulator, driven by lines on its input ("scan", "images"), answering one
// line each; "images" answers the sendImage calls since the last one and forgets them, so the
// child holds few data URIs at a time.
int simulatorMain()
{
    PageSimulator sim;
    std::printf("%s\n", qPrintable(sim.url()));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "scan") {
            std::printf("%d\n", sim.scan() ? 1 : 0);
        } else if (line == "images") {
            const auto calls = sim.calls(QStringLiteral("sendImage"));
            sim.clearCalls();
            std::printf("%zu\n", calls.size());
        } else {
            std::printf("?\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5"); // resets VmHWM to the current RSS
}

bool waitUntil(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

class Child
{
public:
    explicit Child(const QString &program)
    {
        m_process.start(program, {QStringLiteral("--simulator")});
        m_url = readLine(20000);
    }
    ~Child()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString url() const { return m_url; }
    QString ask(const char *command)
    {
        m_process.write(QByteArray(command) + '\n');
        return readLine(30000);
    }

private:
    QString readLine(int timeoutMs)
    {
        waitUntil([&] { return m_process.canReadLine(); }, timeoutMs);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess m_process;
    QString m_url;
};

bool login(RAdivov &engine, Child &sim)
{
    QString qr;
    engine.OnGetQrCode = [&](QObject *, TResultQRCodeClass *code) {
        if (code && !code->AQrCode.isEmpty())
            qr = code->AQrCode;
    };
    engine.setFormQrCodeType(Ft_None);
    engine.FormQrCodeStart(true);
    if (!waitUntil([&] { return !qr.isEmpty(); }, 120000))
        return false;
    if (!waitUntil([&] { return sim.ask("scan") == QLatin1String("1"); }, 60000))
        return false;
    return waitUntil([&] { return engine.Status() == Inject_Initialized; }, 120000);
}

void writeFiles(const TestFolder &folder, int files, int mib)
{
    QByteArray bytes(qsizetype(mib) * 1024 * 1024, '\0');
    quint32 x = 2463534242u;
    for (char &b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = char(x);
    }
    for (int i = 0; i < files; ++i) {
        bytes[0] = char(i);
        folder.write(QStringLiteral("arquivo%1.bin").arg(i), bytes);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--simulator") == 0) {
        QCoreApplication app(argc, argv);
        return simulatorMain();
    }
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int mib = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    const int settle = argc > 3 ? std::max(0, atoi(argv[3])) : 5;

    TestFolder folder;
    Child sim(QCoreApplication::applicationFilePath());
    QFile::copy(PageSimulator::pageScriptPath(), AppFolder::filePath(QStringLiteral("js.abr")));
    IniStore::writeString("Configuracao Navegador", "URL WhatsApp", sim.url());
    IniStore::writeString("Configuracao Navegador", "URL Script", QString());
    if (!GlobalCEFApp->StartMainProcess()) {
        std::fprintf(stderr, "no usable Chromium: %s\n", qPrintable(GlobalCEFApp->startError()));
        return 1;
    }
    writeFiles(folder, files, mib);
    RAdivov engine;
    engine.Config().AutoDelay = 0;
    if (!login(engine, sim)) {
        std::fprintf(stderr, "login failed, status %d\n", int(engine.Status()));
        return 1;
    }
    waitUntil([] { return false; }, 2000);
    const qint64 baseline = statusKiB("VmRSS:");
    resetPeak();
    qint64 sampled = baseline;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { sampled = std::max(sampled, statusKiB("VmRSS:")); });
    sampler.start(20);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < files; ++i)
        engine.SendFile(QStringLiteral("11911110001"),
                        folder.file(QStringLiteral("arquivo%1.bin").arg(i)), QString());
    int arrived = 0;
    const bool all = waitUntil(
        [&] {
            arrived += sim.ask("images").toInt();
            return arrived >= files;
        },
        600000);
    const qint64 elapsed = clock.elapsed();
    const qint64 peak = std::max(sampled, statusKiB("VmHWM:"));
    waitUntil([] { return false; }, settle * 1000);
    const qint64 after = statusKiB("VmRSS:");
    std::printf("%d files of %d MiB: %d reached the page in %.1f s\n", files, mib, arrived,
                elapsed / 1000.0);
    std::printf("RSS before %.1f MiB, peak %.1f MiB (+%.1f), after %.1f MiB (+%.1f)\n",
                baseline / 1024.0, peak / 1024.0, (peak - baseline) / 1024.0, after / 1024.0,
                (after - baseline) / 1024.0);
    std::printf("status %s\n", engine.Status() == Inject_Initialized ? "logged in" : "ended");
    engine.Disconnect();
    return all ? 0 : 1;
}
