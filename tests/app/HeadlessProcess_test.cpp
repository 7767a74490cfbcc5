// The built program as a process: headless start, listening socket, orderly stop on a signal.
#include "support/ReportedPort.h"
#include "support/TestConstants.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {
// Starts the built program as a child process on an application folder in a temporary directory,
// waits until it accepts connections on the port written into that folder's settings, then checks
// its replies, its output and how it ends. SetUp() prepares folder and port, waitListening() has
// to succeed before an HTTP request makes sense, and the child is stopped before the results are
// judged. The signal test runs once per ProcessRun row, the /metrics test reuses the same fixture
// without a row, and the command line test needs neither.
constexpr int kWaitMs = 60000;

struct ProcessRun
{
    const char *name;
    QStringList extraArgs;
    QStringList envSet; // NAME=value
    QStringList envUnset;
    int signal;
    const char *stderrSays; // expected in the output; empty for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProcessRun; without it a failing row would be printed as raw bytes.
void PrintTo(const ProcessRun &run, std::ostream *os)
{
    *os << run.name;
}

class HeadlessProcessTest : public ::testing::TestWithParam<ProcessRun>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString();
        QFile ini(m_dir.filePath("app/Config.ini"));
        QDir().mkpath(m_dir.filePath("app"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Any free port, bound by the program itself: no probe another test could race.
        ini.write(ReportedPort::anyPortIni());
    }

    // Until the program names the port it listens on (m_port); false when it ended, could not
    // listen or time ran out.
    bool waitListening(QProcess &process)
    {
        m_seen.clear();
        m_port = ReportedPort::waitFor(process, m_seen, kWaitMs);
        return m_port != 0;
    }

    // Everything the process wrote, including what waitListening read.
    QString outputOf(QProcess &process)
    {
        m_seen += process.readAll();
        return QString::fromLocal8Bit(m_seen);
    }

    // The first line of the reply to a plain HTTP request.
    QByteArray httpStatusLine() const
    {
        const QByteArray reply = httpGet("/", true);
        return reply.left(reply.indexOf("\r\n"));
    }

    // The reply to GET path, whole (or up to its first line).
    QByteArray httpGet(const char *path, bool firstLine = false) const
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_port));
        if (!socket.waitForConnected(kWaitMs))
            return {};
        socket.write(QByteArray("GET ") + path +
                     " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        // "Connection: close" makes the server end the connection, which makes waitForReadyRead()
        // return false and completes a whole reply. With firstLine the loop stops as soon as one
        // line end has arrived.
        while ((!firstLine || !reply.contains("\r\n")) && socket.waitForReadyRead(kWaitMs))
            reply += socket.readAll();
        return reply;
    }

    QTemporaryDir m_dir;
    int m_port = 0;
    QByteArray m_seen;
};

TEST_P(HeadlessProcessTest, ListensAndExitsCleanlyOnSignal)
{
    const ProcessRun &run = GetParam();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : run.envUnset)
        env.remove(name);
    for (const QString &pair : run.envSet)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kProgram, QStringList{"--app-dir", m_dir.filePath("app")} + run.extraArgs);
    ASSERT_TRUE(process.waitForStarted(kWaitMs));

    const bool listening = waitListening(process);
    const QByteArray status = listening ? httpStatusLine() : QByteArray();
    if (listening)
        ::kill(static_cast<pid_t>(process.processId()), run.signal);
    else
        process.kill();
    const bool finished = process.waitForFinished(kWaitMs);
    const QString output = outputOf(process);
    ASSERT_TRUE(listening) << output.toStdString();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(status.startsWith("HTTP/1.1 ")) << status.toStdString();
    EXPECT_TRUE(output.contains("Servidor On-line")) << output.toStdString();
    EXPECT_TRUE(output.contains("Whatsapp OFF")) << output.toStdString(); // the label's line
    EXPECT_TRUE(output.contains(run.stderrSays)) << output.toStdString();
    // The shipped content was copied into the new application folder.
    EXPECT_TRUE(QFileInfo(m_dir.filePath("app/Imags/ativo.png")).isFile());
    EXPECT_TRUE(QFileInfo(m_dir.filePath("app/RAdivovAnexos")).isDir());
}

// A page script of version v that the loader takes (1400 lines, header, markers).
QByteArray wholePageScript(const QString &version)
{
    QStringList out = {"//Version_JS;Version_RAdivovMin;Version_CEF4Min",
                       "//" + version + ";4.0.4.0;78.3.0", "if (!window.Store) {}",
                       "window.WAPI = {};", "window.Store.Chat.find();"};
    while (out.size() < 1400)
        out << "// " + version;
    return out.join('\n').toUtf8() + '\n';
}

// A release's page script beside the program replaces an older one in --app-dir at start.
TEST_F(HeadlessProcessTest, ShippedPageScriptReplacesAnOlderOneAtStart)
{
    const QString program = m_dir.filePath("program/revivari-zirizavu");
    QDir().mkpath(m_dir.filePath("program"));
    ASSERT_TRUE(QFile::copy(kProgram, program));
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(put(m_dir.filePath("program/js.abr"), wholePageScript("2.0.0")));
    ASSERT_TRUE(put(m_dir.filePath("app/js.abr"), wholePageScript("1.0.0")));

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {"--headless", "--app-dir", m_dir.filePath("app")});
    ASSERT_TRUE(process.waitForStarted(kWaitMs));
    const bool listening = waitListening(process);
    if (listening)
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    else
        process.kill();
    const bool finished = process.waitForFinished(kWaitMs);
    const QString output = outputOf(process);
    ASSERT_TRUE(listening) << output.toStdString();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_TRUE(output.contains("page script 2.0.0 replaces 1.0.0")) << output.toStdString();
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(read(m_dir.filePath("app/js.abr")), wholePageScript("2.0.0"));
    EXPECT_EQ(read(m_dir.filePath("app/js.abr.1.0.0")), wholePageScript("1.0.0"));
}

// /metrics of the real program: its uptime counts from the start, not from the first scrape;
// --no-metrics leaves the route out.
TEST_F(HeadlessProcessTest, MetricsCountFromTheStartAndCanBeTurnedOff)
{
    for (const bool metrics : {true, false}) {
        SCOPED_TRACE(metrics ? "metrics" : "--no-metrics");
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{"--headless", "--app-dir", m_dir.filePath("app")};
        if (!metrics)
            args << "--no-metrics";
        process.start(kProgram, args);
        ASSERT_TRUE(process.waitForStarted(kWaitMs));
        const bool listening = waitListening(process);
        if (listening)
            QThread::msleep(1500);
        const QByteArray reply = listening ? httpGet("/metrics") : QByteArray();
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(kWaitMs));
        ASSERT_TRUE(listening) << outputOf(process).toStdString();
        if (!metrics) {
            EXPECT_TRUE(reply.startsWith("HTTP/1.1 404")) << reply.toStdString();
            continue;
        }
        ASSERT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.toStdString();
        const QByteArray key = "\nrz_uptime_seconds ";
        const qsizetype at = reply.indexOf(key);
        ASSERT_GE(at, 0) << reply.toStdString();
        const qsizetype from = at + key.size();
        const double uptime = reply.mid(from, reply.indexOf('\n', from) - from).toDouble();
        EXPECT_GE(uptime, 1.4) << reply.toStdString();
    }
}

// QT_QPA_PLATFORM is removed along with the display names because it selects Qt's platform plugin,
// and an inherited value could change which mode the program picks.
const QStringList kNoDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

INSTANTIATE_TEST_SUITE_P(
    Modes, HeadlessProcessTest,
    ::testing::Values(ProcessRun{"HeadlessTerm", {"--headless"}, {}, {}, SIGTERM, "signal 15"},
                      ProcessRun{"HeadlessInt", {"--headless"}, {}, {}, SIGINT, "signal 2"},
                      ProcessRun{"HeadlessHup", {"--headless"}, {}, {}, SIGHUP, "signal 1"},
                      ProcessRun{
                          "NoDisplayFallsBack", {}, {}, kNoDisplay, SIGTERM, "running headless"},
                      ProcessRun{"DisplayThatCannotOpen",
                                 {},
                                 {"DISPLAY=:4711"},
                                 {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                                 SIGTERM,
                                 "the desktop cannot start"}),
    [](const ::testing::TestParamInfo<ProcessRun> &info) { return std::string(info.param.name); });

// A server that cannot start leaves nothing to serve: headless, the program ends with status 1
// (a service manager restarting on failure sees it) and says why.
TEST(HeadlessServerFailureTest, ServerThatCannotStartExitsWithStatus1)
{
    QTcpServer holder; // port 0: the system picks the port this test keeps taken
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    const struct
    {
        const char *name;
        QString ini;
        const char *reason; // part of the error line
    } cases[] = {
        {"port in use",
         QStringLiteral("[Configuracao Server]\r\nServer Port=%1\r\n").arg(holder.serverPort()),
         "já está em uso"},
        {"key file missing",
         QStringLiteral("[Configuracao Server]\r\nServer Port=0\r\n[Configuracao SSL]\r\n"
                        "SSLUsarSSL=1\r\nSSLCertFile=/nonexistent/cert.pem\r\n"
                        "SSLPrivateKeyFile  =/nonexistent/key.pem\r\n"
                        "SSLPrivateKeyPassword=segredo\r\n"),
         "não encontrado: /nonexistent/cert.pem"},
        {"no such address",
         QStringLiteral("[Configuracao Server]\r\nServer Port=0\r\nEndereco=192.0.2.77\r\n"),
         "Servidor Esta com Erro!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("app"));
        QFile ini(dir.filePath("app/Config.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(c.ini.toUtf8());
        ini.close();
        QProcess process;
        // The password is stored protected under a key of this test's own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kProgram, {"--headless", "--app-dir", dir.filePath("app")});
        const bool finished = process.waitForFinished(kWaitMs);
        if (!finished) {
            process.kill();
            process.waitForFinished(kWaitMs);
        }
        const std::string output = QString::fromLocal8Bit(process.readAll()).toStdString();
        ASSERT_TRUE(finished) << "still running without a server\n" << output;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(process.exitCode(), 1) << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        EXPECT_NE(output.find("exiting with status 1"), std::string::npos) << output;
    }
}

// No signal is sent: the program must end by itself, and the channels stay separate so that the
// message is looked for on standard error alone.
TEST(HeadlessCommandLineTest, UnknownOptionExitsWithCode2)
{
    QProcess process;
    process.start(kProgram, {"--no-such-option"});
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(
        QString::fromLocal8Bit(process.readAllStandardError()).contains("--no-such-option"));
}
} // namespace
