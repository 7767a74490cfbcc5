#pragma once

#include "app/ServerHost.h"
#include "bot/TBotManager.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Server state shown by the main window, in this order.
enum class TstatusServer { sAtivo, sParado, sErro };

// Colours of the status texts. GrayText and ActiveCaption are system colours that the face
// resolves from its palette; the others are fixed.
enum class StatusColour { Green, Lime, Red, GrayText, ActiveCaption };

// The fixed colour of c; an invalid QColor for the system colours.
QColor fixedColour(StatusColour c);

// What the status widgets show; ExibirStatusServidor keeps it current.
struct ServerStatusView
{
    QString buttonCaption = QStringLiteral("ATIVAR"); // sbtnAtivaParaServer
    QString statusText;                               // lblStatusServer
    StatusColour statusColour = StatusColour::GrayText;
    QString imagePath;  // ImgStatusServer; empty until a picture was found
    QString seguroText; // lSeguro
    StatusColour seguroColour = StatusColour::ActiveCaption;
};

// The main window's logic without any widget: it owns the REST server host RestServPL, starts
// and stops it, keeps the server state and what the status widgets show, and runs the exit
// path. The desktop face (TFrmMain) renders it and forwards clicks; headless mode uses it alone.
// One per process: the REST events reach it through instance().
class MainController : public QObject
{
    Q_OBJECT

public:
    static const QString TituloAplicacao;

    explicit MainController(std::unique_ptr<ServerHost> restServPL, QObject *parent = nullptr);
    ~MainController() override;

    // The process-wide main controller (the REST events' way to the main window); null when none.
    static MainController *instance();

    // Window creation without the widgets: reads the settings, starts the server.
    void FormCreate();

    // Start/stop toggle (also the click of sbtnAtivaParaServer).
    void AlternarServidor();
    void SetServerStatus(TstatusServer value);

    TstatusServer serverStatus() const { return m_serverStatus; }
    const ServerStatusView &statusView() const { return m_view; }
    // The status as one line ("Servidor On-line - Seguro : Sim - Porta: 2023") for logs.
    QString statusLine() const;
    // Why the last start failed; empty after a successful start.
    QString lastServerError() const { return m_lastError; }
    QString statusWhatsapp() const { return m_statusWhatsapp; }

    ServerHost &RestServPL() { return *m_restServPL; }

    // The chat bot: created first, with the settings of "Configuracao Bot"; every unread chat
    // list of the engine goes to it, and its interactions to InteracaoBot.
    TBotManager &gestor() { return *m_gestor; }
    // The conversation the interaction handler saw last; null once it has ended.
    TBotConversa *conversaAtual() const { return m_conversaAtual; }
    // The interaction handler: a new conversation answered with a whole number ("2", "*2*")
    // ends.
    void InteracaoBot(TBotConversa *Conversa);

    // Closing the window: while the server runs it is only minimised.
    bool closeMinimises() const;

    // Steps run first by FinalizarAplicacao, in the order added (ending the background tasks,
    // shutting the engine down). Each runs guarded: one failing does not stop the others.
    void addExitHook(std::function<void()> hook);
    // The exit path ("Finalizar Aplicação", closing with the server stopped, SIGTERM/SIGINT):
    // runs the exit hooks, stops the server, then asks the application to terminate.
    // A second call while it runs does nothing.
    void FinalizarAplicacao();
    bool isFinishing() const { return m_finishing; }

Q_SIGNALS:
    // After ExibirStatusServidor changed statusView().
    void serverStatusChanged();
    void whatsappStatusChanged();
    // The exit path has run; the application's event loop should end.
    void terminateRequested();

private:
    void IniciarServidor();
    void ExibirStatusServidor();
    ServerHostSettings hostSettings() const;
    void lerConfig();

    // Declared first, destroyed last: the engine may still report while it shuts down.
    std::unique_ptr<TBotManager> m_gestor;
    TBotConversa *m_conversaAtual = nullptr;
    std::unique_ptr<ServerHost> m_restServPL;
    TstatusServer m_serverStatus = TstatusServer::sParado;
    ServerHostSettings m_settings;
    ServerStatusView m_view;
    QString m_lastError;
    QString m_statusWhatsapp;
    std::vector<std::function<void()>> m_exitHooks;
    bool m_finishing = false;

    // Engine link (Inject1, qrcodeAut, ListContatos, MeuNumero, AutenticarWhatsapp,
    // ProcessarListAllContatos) joins here with the engine: created before the settings are
    // read in FormCreate, shut down through an exit hook.
};
