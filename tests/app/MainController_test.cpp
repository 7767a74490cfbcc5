#include "app/MainController.h"
#include "app/TControllerConfigServer.h"
#include "app/Variaveis.h"
#include "engine/EngineTestSupport.h"
#include "support/TcpTestHost.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
// Read once during static initialisation and empty if the picture cannot be opened. Every picture
// a test writes gets these same bytes, so the tests tell them apart by path alone.
const QByteArray kPng = [] {
    QFile f(QStringLiteral(RZ_SOURCE_DIR "/content/Imags/ativo.png"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}();

class MainControllerTest : public ::testing::Test
{
protected:
    // The raw pointer is taken before the move, since the unique_ptr is null afterwards. The
    // runtime is asserted first because the controller's engine depends on it.
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime) << GlobalCEFApp->startError().toStdString();
        auto host = std::make_unique<TcpTestHost>();
        m_host = host.get();
        m_controller = std::make_unique<MainController>(std::move(host));
    }

    // Gives the port and nothing else, so TLS stays at its default, which is why the labels
    // expected below say "Não".
    void writePort(int port) const
    {
        m_folder.write(
            QStringLiteral("Config.ini"),
            QStringLiteral("[Configuracao Server]\r\nServer Port=%1\r\n").arg(port).toUtf8());
    }

    void writePictures(const QStringList &names) const
    {
        for (const QString &name : names)
            m_folder.write(QStringLiteral("Imags/") + name, kPng);
    }

    // The controller's engine needs the browser runtime, started once per process before the
    // test's own application folder exists.
    const bool m_runtime = engine_test::Environment::get().started();
    // Declared before the controller so that it is destroyed after it: the folder still exists for
    // as long as the controller lives.
    TestFolder m_folder;
    // Not owned: it points into the host handed to the controller and must not be used once
    // m_controller is reset.
    TcpTestHost *m_host = nullptr;
    std::unique_ptr<MainController> m_controller;
};

TEST_F(MainControllerTest, StartsAtCreationAndTogglesWithTheStatusWidgets)
{
    writePort(0); // any free port: bound by the host itself, no probe another test could race
    writePictures({"ativo.png", "parado.png", "erro.png"});
    int changed = 0;
    QObject::connect(m_controller.get(), &MainController::serverStatusChanged, [&] { ++changed; });

    m_controller->FormCreate();
    const ServerStatusView &view = m_controller->statusView();
    EXPECT_EQ(m_controller->serverStatus(), TstatusServer::sAtivo);
    EXPECT_TRUE(m_host->isActive());
    const int port = m_host->port();
    EXPECT_NE(port, 0);
    EXPECT_EQ(view.buttonCaption, "PARAR");
    EXPECT_EQ(view.statusText, "Servidor On-line");
    EXPECT_EQ(view.statusColour, StatusColour::Green);
    EXPECT_EQ(fixedColour(view.statusColour), QColor(0, 128, 0));
    EXPECT_EQ(view.imagePath, m_folder.file("Imags/ativo.png"));
    EXPECT_EQ(view.seguroText, QStringLiteral("Seguro : Não - Porta: %1").arg(port));
    EXPECT_EQ(fixedColour(view.seguroColour), QColor(255, 0, 0));
    EXPECT_EQ(m_controller->statusWhatsapp(), "Whatsapp OFF");
    EXPECT_GE(changed, 2); // sParado first, then sAtivo

    m_controller->AlternarServidor();
    EXPECT_EQ(m_controller->serverStatus(), TstatusServer::sParado);
    EXPECT_FALSE(m_host->isActive());
    EXPECT_EQ(view.buttonCaption, "ATIVAR");
    EXPECT_EQ(view.statusText, "Servidor Off-line");
    EXPECT_EQ(view.statusColour, StatusColour::GrayText);
    EXPECT_EQ(view.imagePath, m_folder.file("Imags/parado.png"));
    EXPECT_EQ(view.seguroText, "Seguro :");
    EXPECT_EQ(view.seguroColour, StatusColour::ActiveCaption);

    m_controller->AlternarServidor();
    EXPECT_EQ(m_controller->serverStatus(), TstatusServer::sAtivo);
    EXPECT_TRUE(m_host->isActive());
}

TEST_F(MainControllerTest, PortInUseShowsTheErrorAndKeepsTheButton)
{
    // Holds the port the controller is told to use, so both start attempts fail until it is closed
    // further down.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
    writePort(occupant.serverPort());
    writePictures({"parado.png"}); // no erro.png: the picture stays as it was

    m_controller->FormCreate();
    const ServerStatusView &view = m_controller->statusView();
    EXPECT_EQ(m_controller->serverStatus(), TstatusServer::sErro);
    EXPECT_FALSE(m_host->isActive());
    EXPECT_EQ(view.statusText, "Servidor Esta com Erro!");
    EXPECT_EQ(fixedColour(view.statusColour), QColor(255, 0, 0));
    EXPECT_EQ(view.buttonCaption, "ATIVAR");
    EXPECT_EQ(view.seguroText, "Seguro :");
    // The sParado step at creation had already set this path. The change to sErro finds no
    // erro.png and leaves it alone, so the error state is shown with the stopped picture.
    EXPECT_EQ(view.imagePath, m_folder.file("Imags/parado.png"));
    EXPECT_EQ(m_host->starts, 2); // IniciarServidor, then the second attempt
    EXPECT_FALSE(m_controller->lastServerError().isEmpty());
    // The status line adds the host's error text in brackets after the label, while statusText
    // holds the label alone.
    EXPECT_TRUE(m_controller->statusLine().startsWith("Servidor Esta com Erro! ("));
    EXPECT_FALSE(m_controller->closeMinimises());

    // From sErro the button still toggles: once the port is free the server starts.
    occupant.close();
    m_controller->AlternarServidor();
    EXPECT_EQ(m_controller->serverStatus(), TstatusServer::sAtivo);
    EXPECT_EQ(view.buttonCaption, "PARAR");
    EXPECT_TRUE(m_controller->lastServerError().isEmpty());
}

TEST_F(MainControllerTest, SavedPortTakesEffectAtTheNextStart)
{
    writePort(0); // the first start: any free port
    m_controller->FormCreate();
    const int first = m_host->port();
    ASSERT_NE(first, 0);
    const int starts = m_host->starts;

    // What the server settings window does on save. The port saved is the one the server holds
    // (no other port is ours without a race); with "0" read at the next start the system would
    // pick a port of its own.
    Variaveis::setPortaServidor(first);
    TControllerConfigServer::SalvarConfig();
    EXPECT_EQ(m_host->starts, starts); // saving restarts nothing
    EXPECT_EQ(m_controller->statusView().seguroText,
              QStringLiteral("Seguro : Não - Porta: %1").arg(first));

    m_controller->AlternarServidor(); // PARAR: the port is free for the start right after it
    m_controller->AlternarServidor(); // ATIVAR
    EXPECT_EQ(m_host->starts, starts + 1);
    EXPECT_EQ(m_host->port(), first);
    EXPECT_EQ(m_controller->statusView().seguroText,
              QStringLiteral("Seguro : Não - Porta: %1").arg(first));
}

TEST_F(MainControllerTest, ClosingMinimisesOnlyWhileTheServerRuns)
{
    writePort(0);
    m_controller->FormCreate();
    EXPECT_TRUE(m_controller->closeMinimises());
    m_controller->AlternarServidor();
    EXPECT_FALSE(m_controller->closeMinimises());
}

TEST_F(MainControllerTest, ExitPathRunsEveryHookInOrderThenStopsTheServer)
{
    writePort(0);
    m_controller->FormCreate();
    ASSERT_TRUE(m_host->isActive());
    QStringList ran;
    m_controller->addExitHook([&] { ran << "tasks"; });
    m_controller->addExitHook([&] {
        ran << "failing";
        throw std::runtime_error("hook failed");
    });
    m_controller->addExitHook(
        [&] { ran << (m_host->isActive() ? "engine, server up" : "engine, server down"); });
    int terminate = 0;
    QObject::connect(m_controller.get(), &MainController::terminateRequested, [&] { ++terminate; });

    m_controller->FinalizarAplicacao();
    m_controller->FinalizarAplicacao(); // a second request while exiting does nothing

    EXPECT_EQ(ran, QStringList({"tasks", "failing", "engine, server up"}));
    EXPECT_FALSE(m_host->isActive());
    EXPECT_EQ(terminate, 1);
    EXPECT_TRUE(m_controller->isFinishing());
}

TEST_F(MainControllerTest, IsTheProcessWideInstanceWhileItLives)
{
    EXPECT_EQ(MainController::instance(), m_controller.get());
    // Destroying the controller has to clear the global pointer, or later callers of instance()
    // would reach a dead object.
    m_controller.reset();
    EXPECT_EQ(MainController::instance(), nullptr);
}
} // namespace
