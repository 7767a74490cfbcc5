// The main controller in front of the real HTTP(S) host: what the status line shows for a
// TLS server and for starts the host refuses.
#include "app/MainController.h"
#include "engine/EngineTestSupport.h"
#include "rest/api/RestServer.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QSslSocket>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
// The trailing slash is needed because file names are appended to this folder directly, as in
// "%1server.crt".
const QString kTls = QStringLiteral(RZ_TEST_DATA "/tls/");

// Reads the password from the test data rather than keeping it in the source. The content is
// returned untrimmed, so a line break in the file would reach the ini text, and a file that cannot
// be opened gives an empty string.
QString keyPassword()
{
    QFile f(kTls + "key-password.txt");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Start
{
    const char *name;
    bool occupyPort;
    bool ssl;
    QString password; // used when ssl
    TstatusServer expected;
    // With sAtivo the port is appended to this text; with sErro it is the whole label.
    const char *seguro; // before the port
};

class MainControllerRestTest : public ::testing::TestWithParam<Start>
{
protected:
    // The controller's engine needs the browser runtime, started once per process before the
    // test's own application folder exists.
    const bool m_runtime = engine_test::Environment::get().started();
    TestFolder m_folder;
};

TEST_P(MainControllerRestTest, StatusFollowsTheHost)
{
    const Start &c = GetParam();
    QTcpServer occupant;
    int port = 0; // any free port, bound by the server itself
    if (c.occupyPort) {
        ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
        port = occupant.serverPort();
    }
    QString ini = QStringLiteral("[Configuracao Server]\nServer Port=%1\n").arg(port);
    if (c.ssl)
        ini += QStringLiteral("[Configuracao SSL]\nSSLUsarSSL=1\nSSLCertFile=%1server.crt\n"
                              "SSLPrivateKeyFile  =%1server.key\nSSLPrivateKeyPassword=%2\n")
                   .arg(kTls, c.password);
    m_folder.write("Config.ini", ini.toUtf8());

    ASSERT_TRUE(m_runtime) << GlobalCEFApp->startError().toStdString();
    MainController controller(std::make_unique<RestServer>());
    controller.FormCreate();
    const ServerStatusView &view = controller.statusView();
    EXPECT_EQ(controller.serverStatus(), c.expected) << controller.lastServerError().toStdString();
    if (controller.RestServPL().isActive()) {
        port = controller.RestServPL().port(); // the one the system picked
        EXPECT_NE(port, 0);
    }
    EXPECT_EQ(view.seguroText, c.expected == TstatusServer::sAtivo
                                   ? QString::fromUtf8(c.seguro) + QString::number(port)
                                   : QString::fromUtf8(c.seguro));
    if (c.expected == TstatusServer::sErro) {
        EXPECT_EQ(view.statusText, "Servidor Esta com Erro!");
        EXPECT_EQ(view.buttonCaption, "ATIVAR");
        EXPECT_FALSE(controller.lastServerError().isEmpty());
        EXPECT_FALSE(controller.RestServPL().isActive());
    }
    if (c.ssl && c.expected == TstatusServer::sAtivo) {
        EXPECT_EQ(fixedColour(view.seguroColour), QColor(0, 255, 0));
        // The server really speaks TLS on that port.
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        EXPECT_TRUE(socket.waitForEncrypted(30000)) << socket.errorString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, MainControllerRestTest,
    ::testing::Values(
        Start{"Plain", false, false, {}, TstatusServer::sAtivo, "Seguro : Não - Porta: "},
        Start{"Secure", false, true, keyPassword(), TstatusServer::sAtivo,
              "Seguro : Sim - Porta: "},
        Start{"PortInUse", true, false, {}, TstatusServer::sErro, "Seguro :"},
        Start{"WrongKeyPassword", false, true, "errada", TstatusServer::sErro, "Seguro :"}),
    [](const ::testing::TestParamInfo<Start> &info) { return std::string(info.param.name); });

// GoogleTest finds this overload through the namespace of Start, so it must stay beside the type;
// failures then show the case name instead of the raw bytes of the struct.
void PrintTo(const Start &start, std::ostream *os)
{
    *os << start.name;
}
} // namespace
