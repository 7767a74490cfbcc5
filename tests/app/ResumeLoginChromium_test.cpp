// A restarted gateway resumes its login: the real program, headless, logged in to the page
// simulator over REST, is killed with SIGKILL (a crash: nothing of its orderly exit runs) together
// with its browser, and started again on the same folder. With no REST call and no scan it is
// logged in again, and the REST events see the logged-in state.
#include "browser/devtools/ChromiumProcess.h"
#include "support/GatewayClient.h"
#include "support/GatewayFolder.h"
#include "support/PageSimulator.h"
#include "support/ProcessWaits.h"
#include "support/ReportedPort.h"
#include "support/TestConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QString kLoggedInLine =
    QStringLiteral("WhatsApp: Conectado com sucesso ao Servidor de serviço");
const QString kQrLine = QStringLiteral("WhatsApp: Aguardando leitura QR Code");

class ResumeLoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString();
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/chromium/chromium")))
            GTEST_SKIP() << "no Chromium";
        ASSERT_TRUE(m_root.isValid());
        m_folder = m_root.filePath("gateway");
        ASSERT_TRUE(GatewayFolder::prepare(m_folder, m_port, m_sim.url()));
    }
    void TearDown() override { crash(); }

    void start()
    {
        m_gateway.setProcessEnvironment(GatewayFolder::isolatedEnvironment(m_root.path()));
        m_gateway.setProcessChannelMode(QProcess::MergedChannels);
        m_output.clear();
        m_gateway.start(kProgram, {"--headless", "--no-terminal-qr", "--app-dir", m_folder});
        m_pid = m_gateway.waitForStarted(kLongWait) ? m_gateway.processId() : 0;
    }

    // The program and its browser at once, as a crash or `kill -9` of the service leaves them.
    void crash()
    {
        QList<qint64> browsers = m_pid ? ChromiumProcess::processesOf(m_pid) : QList<qint64>();
        if (m_gateway.state() != QProcess::NotRunning) {
            m_gateway.kill();
            m_gateway.waitForFinished(kLongWait);
        }
        if (m_pid)
            browsers += ChromiumProcess::processesOf(m_pid);
        for (const qint64 browser : browsers)
            ::kill(pid_t(browser), SIGKILL);
        ::waitFor([&] { return m_pid == 0 || ChromiumProcess::processesOf(m_pid).isEmpty(); },
                  30000);
    }

    // Everything the program wrote so far (its state lines among it).
    QString output()
    {
        m_gateway.waitForReadyRead(50);
        m_output += QString::fromLocal8Bit(m_gateway.readAll());
        return m_output;
    }

    // Whether the profile's local storage on disk holds text.
    bool storedOnDisk(const QByteArray &text) const
    {
        const QDir storage(m_folder + "/cache/Default/Local Storage/leveldb");
        for (const QString &name : storage.entryList(QDir::Files)) {
            QFile file(storage.filePath(name));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return true;
        }
        return false;
    }

    std::string tokenWhenListening()
    {
        std::string token;
        ::waitFor(
            [&] {
                // Each start binds any free port and names it.
                m_port = ReportedPort::in(output().toLocal8Bit());
                if (m_port == 0)
                    return m_gateway.state() == QProcess::NotRunning;
                try {
                    token = GatewayClient(m_port).token();
                    return true;
                } catch (const std::exception &) {
                    return m_gateway.state() == QProcess::NotRunning;
                }
            },
            kLongWait);
        return token;
    }

    PageSimulator m_sim;
    QTemporaryDir m_root;
    QString m_folder;
    int m_port = 0; // "Server Port=0": the port the running program named
    QProcess m_gateway;
    qint64 m_pid = 0;
    QString m_output;
};

} // namespace

TEST_F(ResumeLoginTest, ARestartAfterACrashIsLoggedInWithoutACallOrAScan)
{
    start();
    QString error;
    ASSERT_FALSE(tokenWhenListening().empty()) << output().toStdString();
    ASSERT_TRUE(GatewayClient(m_port).logIn(m_sim, &error)) << error.toStdString() << "\n"
                                                            << output().toStdString();
    ASSERT_TRUE(::waitFor([&] { return QFileInfo::exists(m_folder + "/cache/whatsapp-logado"); },
                          kLongWait))
        << "the logged-in profile was not marked";
    // Chromium writes the page's storage to disk a few seconds after the page set it; a crash
    // before that loses the login itself (the restart then shows a QR code).
    ASSERT_TRUE(::waitFor([&] { return storedOnDisk("rz-simulator-session"); }, kLongWait))
        << "the page's login never reached the profile on disk";
    crash();

    start();
    // Not one REST call until the engine says it is logged in: its state lines tell.
    const bool loggedIn = ::waitFor(
        [&] {
            return output().contains(kLoggedInLine) || m_gateway.state() == QProcess::NotRunning;
        },
        kLongWait);
    ASSERT_TRUE(loggedIn && m_gateway.state() == QProcess::Running)
        << output().toStdString() << "\npage: " << m_sim.view().toStdString() << " "
        << m_sim.titles().join(" | ").toStdString() << " "
        << m_sim.errors().join(" | ").toStdString();
    EXPECT_FALSE(output().contains(kQrLine)) << "a QR code was shown: " << output().toStdString();

    // The REST events see it: the login answers for the logged-in state, and a send is taken
    // and reaches the page.
    const std::string token = tokenWhenListening();
    const GatewayClient client(m_port);
    const auto again = client.call("POST", "/wautentication", token);
    EXPECT_NE(again.body().find("WhatsApp Autenticado, caso queira fazer uma nova leitura, "
                                "primeiro faça Logout"),
              std::string::npos)
        << again.body();
    const auto sent =
        client.call("POST", "/send?destinatario=11912345678&mensagem=de%20volta", token);
    EXPECT_EQ(sent.result_int(), 200) << sent.body();
    EXPECT_TRUE(m_sim.waitFor([&] { return !m_sim.calls("sendMessageToID").empty(); }, kLongWait));
}
