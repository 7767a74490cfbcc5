// `make demo` as a person (or a script) uses it: the demo program runs the real gateway against
// the page simulator, its printed curl commands work when pasted into a shell, and however it is
// ended (quit, end of input, Ctrl-C, SIGTERM, a reader that goes away) no gateway, no browser and
// no temporary folder is left.
#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/ProcessTable.h"
#include "support/HttpTestClient.h"
#include "support/ProcessWaits.h"
#include "support/TestConstants.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
const QString kDemo = QStringLiteral(RZ_DEMO);
constexpr int kStopWait = 60000;

// Every live process whose command line names the folder (the gateway, its browser).
QList<qint64> processesNaming(const QString &folder)
{
    QList<qint64> found;
    for (const qint64 pid : ProcessTable::pids()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const auto entry = ProcessTable::entry(pid);
        if (entry && entry->state != 'Z' && cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().contains(folder.toUtf8()))
            found << pid;
    }
    return found;
}

// The demo as a child process, its standard output read line by line.
class DemoRun
{
public:
    enum Start { Plain, OwnGroup, ReaderUntilReady };
    explicit DemoRun(const QStringList &arguments, Start how = Plain)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList demo = QStringList{kDemo, "--app", kProgram} + arguments;
        if (how == OwnGroup) // as a shell starts a job: Ctrl-C reaches the whole group
            m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        if (how == ReaderUntilReady) // a script's reader that stops reading once it has its values
            m_process.start("/bin/bash",
                            QStringList{"-c", R"("$0" "$@" | sed -u '/^READY=1$/q')"} + demo);
        else
            m_process.start(demo.first(), demo.mid(1));
    }
    ~DemoRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kStopWait);
        }
        for (const qint64 gateway : m_gateways) {
            ::kill(pid_t(gateway), SIGKILL);
            for (const qint64 browser : ChromiumProcess::processesOf(gateway))
                ::kill(pid_t(browser), SIGKILL);
        }
        if (m_folder.contains("/revivari-demo-"))
            QDir(QFileInfo(m_folder).path()).removeRecursively();
    }

    // The first line (from the first unread one) that matches; empty on time-out.
    QString waitForLine(const QString &pattern, int ms = kLongWait)
    {
        const QRegularExpression re(pattern);
        QString found;
        waitFor(
            [&] {
                m_process.waitForReadyRead(50);
                while (m_process.canReadLine()) {
                    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                    m_output << line;
                    note(line);
                    if (found.isEmpty() && re.match(line).hasMatch()) {
                        found = line;
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            ms);
        return found;
    }

    void type(const QByteArray &line) { m_process.write(line + '\n'); }
    QProcess &process() { return m_process; }
    const QStringList &output() const { return m_output; }
    QString folder() const { return m_folder; }
    const QList<qint64> &gateways() const { return m_gateways; }
    QString value(const QString &name) const
    {
        for (const QString &line : m_output)
            if (line.startsWith(name + '='))
                return line.mid(name.size() + 1);
        return {};
    }

    // Ends with the demo: every gateway it ran, their browsers, the folder.
    void expectNothingLeft()
    {
        ASSERT_TRUE(m_process.waitForFinished(kStopWait)) << "the demo did not end";
        ASSERT_FALSE(m_gateways.isEmpty());
        ASSERT_FALSE(m_folder.isEmpty());
        for (const qint64 gateway : m_gateways) {
            const auto entry = ProcessTable::entry(gateway);
            EXPECT_TRUE(!entry || entry->state == 'Z') << "gateway " << gateway << " left";
            EXPECT_EQ(ChromiumProcess::processesOf(gateway), QList<qint64>())
                << "browsers of " << gateway << " left";
        }
        EXPECT_EQ(processesNaming(m_folder), QList<qint64>());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(m_folder).path())) << m_folder.toStdString();
    }

private:
    // Remembers the folder and every gateway process the demo announces.
    void note(const QString &line)
    {
        static const QRegularExpression process(R"(\(process (\d+)\)|^GATEWAY_PID=(\d+))");
        if (const auto m = process.match(line); m.hasMatch())
            m_gateways << (m.captured(1) + m.captured(2)).toLongLong();
        if (line.startsWith("Application folder: "))
            m_folder = line.mid(20);
        else if (line.startsWith("APP_DIR="))
            m_folder = line.mid(8);
    }

    QProcess m_process;
    QStringList m_output;
    QString m_folder;
    QList<qint64> m_gateways;
};

// What a pasted command prints.
QString runInShell(const QString &command)
{
    QProcess shell;
    shell.start("/bin/bash", {"-c", command});
    if (!shell.waitForFinished(kLongWait))
        shell.kill();
    shell.waitForFinished();
    return QString::fromUtf8(shell.readAllStandardOutput());
}

class DemoProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kDemo).isExecutable()) << kDemo.toStdString();
        ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString();
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/chromium/chromium")))
            GTEST_SKIP() << "no Chromium";
    }
};
} // namespace

// A gateway that cannot listen ends the demo at once, with the gateway's reason, instead of a
// wait for a port that never opens.
TEST_F(DemoProgramTest, GatewayThatCannotListenEndsTheDemoAtOnceWithTheReason)
{
    QTcpServer occupant; // held for the whole test: the port stays taken
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
    QElapsedTimer clock;
    clock.start();
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(kDemo,
               {"--app", kProgram, "--gateway-port", QString::number(occupant.serverPort())});
    const bool ended = demo.waitForFinished(kLongWait);
    if (!ended) {
        demo.kill();
        demo.waitForFinished(kStopWait);
    }
    const QString output = QString::fromLocal8Bit(demo.readAll());
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_LT(clock.elapsed(), 45000) << "the demo waited for the port"; // its bound is 60 s
    EXPECT_EQ(demo.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("the gateway cannot listen: Servidor Esta com Erro!"))
        << output.toStdString();
    EXPECT_TRUE(
        output.contains(QStringLiteral("porta %1 já está em uso").arg(occupant.serverPort())))
        << output.toStdString();
}

TEST_F(DemoProgramTest, PrintedCurlCommandsDriveTheGatewayAndQuitLeavesNothing)
{
    DemoRun demo({});
    ASSERT_FALSE(demo.waitForLine("^quit ").isEmpty()) << demo.output().join('\n').toStdString();
    // Each event's printed command, as a person would paste it.
    const auto command = [&](const QString &fragment) {
        for (const QString &line : demo.output())
            if (line.startsWith("curl ") && line.contains(fragment))
                return line;
        ADD_FAILURE() << "no command for " << fragment.toStdString();
        return QString("false");
    };
    EXPECT_TRUE(runInShell(command("/GetToken")).contains(R"({"token":")"));
    EXPECT_TRUE(runInShell(command("/wautentication")).contains("Autenticação solicitada"));
    EXPECT_TRUE(
        waitFor([&] { return runInShell(command("/wqrcode")).contains("qrCode"); }, kLongWait));
    demo.type("scan");
    ASSERT_FALSE(demo.waitForLine("^scanned$").isEmpty());
    ASSERT_TRUE(
        waitFor([&] { return runInShell(command("/wqrcode")).contains("WhatsApp Autenticado"); },
                kLongWait));

    EXPECT_TRUE(runInShell(command("mensagem=Olá")).contains("Mensagem processada"));
    EXPECT_FALSE(
        demo.waitForLine(
                R"(^reached the page: sendMessageToID\(\["5511912345678@c.us","Olá!"\]\)$)")
            .isEmpty());
    EXPECT_TRUE(runInShell(command("arquivo=@")).contains("Mensagem processada"));
    EXPECT_FALSE(
        demo.waitForLine(
                R"(^reached the page: sendImage\(\["data:image/png;base64,iVBOR.*"demo.png","foto"\]\)$)")
            .isEmpty());
    EXPECT_TRUE(runInShell(command("/sendBase64")).contains("Mensagem processada"));
    EXPECT_FALSE(
        demo.waitForLine(
                R"(^reached the page: sendImage\(\["data:image/png;base64,iVBOR.*"foto"\]\))")
            .isEmpty());
    EXPECT_TRUE(runInShell(command("/prelistacontatos")).contains("listacontatos"));
    EXPECT_TRUE(waitFor([&] { return runInShell(command("/listacontatos")).contains("Ana Souza"); },
                        kLongWait));
    EXPECT_TRUE(runInShell(command("/meunumero")).contains("9.8765-4321"));
    demo.type("calls");
    EXPECT_TRUE(demo.waitForLine("^calls: ").contains("sendMessageToID 1"));

    // The logout restarts the gateway with an empty profile; the demo brings it back.
    EXPECT_TRUE(runInShell(command("/wlogout")).contains("processo de Logout iniciado"));
    ASSERT_FALSE(demo.waitForLine("^the gateway is back on port").isEmpty());
    EXPECT_EQ(demo.gateways().size(), 2);
    EXPECT_TRUE(runInShell(command("/wqrcode")).contains("WhatsApp Desconectado"));
    EXPECT_TRUE(runInShell(command("/GetToken")).contains(R"({"token":")"));

    demo.type("quit");
    demo.expectNothingLeft();
    EXPECT_EQ(demo.process().exitCode(), 0);
}

// Logged-in demos (browser running) in their script mode, all at once, each ended another way:
// each takes its own gateway and browser along and leaves the others running.
TEST_F(DemoProgramTest, EveryWayOfEndingStopsThatDemosGatewayAndBrowserOnly)
{
    enum class End { ReaderGone, Terminate, CtrlC, InputClosed };
    const struct
    {
        const char *name;
        End end;
    } cases[] = {{"reader of standard output gone", End::ReaderGone},
                 {"SIGTERM", End::Terminate},
                 {"Ctrl-C", End::CtrlC},
                 {"standard input closed", End::InputClosed}};
    std::vector<std::unique_ptr<DemoRun>> demos;
    for (const auto &c : cases)
        demos.push_back(std::make_unique<DemoRun>(QStringList{"--logged-in", "--print-env"},
                                                  c.end == End::CtrlC ? DemoRun::OwnGroup
                                                  : c.end == End::ReaderGone
                                                      ? DemoRun::ReaderUntilReady
                                                      : DemoRun::Plain));
    for (size_t i = 0; i < demos.size(); ++i)
        ASSERT_FALSE(demos[i]->waitForLine("^READY=1$").isEmpty())
            << cases[i].name << "\n"
            << demos[i]->output().join('\n').toStdString();

    for (size_t i = 0; i < demos.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        DemoRun &demo = *demos[i];
        const End end = cases[i].end;
        // The reader is gone already: that demo may be stopping.
        if (end != End::ReaderGone) {
            ASSERT_FALSE(ChromiumProcess::processesOf(demo.gateways().value(0)).isEmpty())
                << "no browser to stop";
            // The token printed is one the gateway takes, on a logged-in account.
            const auto reply = HttpTestClient::fetch(
                demo.value("GATEWAY_PORT").toInt(), "GET", "/meunumero", {},
                "Authorization: Bearer " + demo.value("TOKEN").toStdString() + "\r\n");
            EXPECT_NE(reply.body().find("9.8765-4321"), std::string::npos) << reply.body();
        }
        const pid_t pid = pid_t(demo.process().processId());
        if (end == End::Terminate)
            ::kill(pid, SIGTERM);
        else if (end == End::CtrlC)
            ::kill(-pid, SIGINT);
        else if (end == End::InputClosed)
            demo.process().closeWriteChannel();
        demo.expectNothingLeft();
        EXPECT_EQ(demo.process().exitStatus(), QProcess::NormalExit);
        for (size_t later = i + 1; later < demos.size(); ++later) {
            const auto entry = ProcessTable::entry(demos[later]->gateways().value(0));
            EXPECT_TRUE(entry && entry->state != 'Z') << cases[later].name << " lost its gateway";
        }
    }
}
