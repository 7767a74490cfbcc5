#pragma once

#include "app/PairingCodeLogin.h"
#include "app/ServerHost.h"
#include "bot/TBotManager.h"
#include "browser/console/TStatusType.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class RAdivov;
class TChatList;
class TResultQRCodeClass;
class TRetornoAllContacts;
class TReturnIncomingCall;
class WebhookFeed;
class WebhookService;

// Server state shown by the main window, in this order.
enum class TstatusServer { sAtivo, sParado, sErro };

// Colours of the status texts. GrayText and ActiveCaption are system colours that the face
// resolves from its palette; the others are fixed.
// WindowText is the face's ordinary text colour.
enum class StatusColour { Green, Lime, Red, GrayText, ActiveCaption, WindowText };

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
// path. It also owns the WhatsApp engine Inject1, handles its events and keeps the state the
// REST events read (the pending QR code, the contact list, the own number). The desktop face
// (TFrmMain) renders it and forwards clicks; headless mode uses it alone.
// One per process: the REST events reach it through instance().
//
// Threads: everything runs on the UI thread except the three copies (qrcodeAut, ListContatos,
// MeuNumero), which any thread may take. Request threads hand AutenticarWhatsapp and
// ProcessarListAllContatos to the UI thread with UiThread::run and wait for them.
class MainController : public QObject
{
    Q_OBJECT

public:
    static const QString TituloAplicacao;

    // Creates the engine with its settings and handlers; the browser runtime must have started
    // (the engine refuses to exist without it and the error reaches the caller).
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
    // lblStatuswhatsapp: its text and colour.
    QString statusWhatsapp() const { return m_statusWhatsapp; }
    StatusColour statusWhatsappColour() const { return m_statusWhatsappColour; }

    ServerHost &RestServPL() { return *m_restServPL; }

    // The webhook queue and its deliveries, started by FormCreate from the settings; null
    // before. The REST routes of the webhooks read it.
    WebhookService *webhooks() const { return m_webhooks.get(); }
    // Opens the queue and starts the deliveries (once; FormCreate calls it too), so the routes
    // that read it can be installed before the server starts.
    void IniciarWebhooks();

    // ---- the WhatsApp engine ------------------------------------------------------------------
    RAdivov &Inject1() { return *m_inject1; }
    // Starts the WhatsApp login unless the engine is logged in; the QR codes then arrive in
    // qrcodeAut. Does nothing once the exit path has begun.
    void AutenticarWhatsapp();
    // At start: a browser profile that still holds a WhatsApp login (LoginMarker) is opened at
    // once, so a restart (after a crash, an upgrade, a stop) is logged in again without a client
    // call and without a scan. FormCreate calls it; the login starts from the event loop.
    void RetomarLogin();
    // Asks the engine for the whole contact list; its answer replaces ListContatos later. A
    // request the engine cannot take is reported through engineError, never thrown.
    void ProcessarListAllContatos();
    // Both are UI-thread operations; called from another thread they are handed to the UI
    // thread and waited for (what they throw is thrown again here).

    // Login with a pairing code (our extension): starts the login unless one runs, asks the
    // page on its login screen for a code for the number (digits) and waits for it, all within
    // bound. Request threads only: it blocks while the UI thread works.
    static constexpr std::chrono::milliseconds kPairingBound{60000};
    PairingCodeResult SolicitarCodigoPareamento(const QString &digits,
                                                std::chrono::milliseconds bound = kPairingBound);

    // Copies taken under the one lock of the shared state; any thread.
    QStringList qrcodeAut() const;
    QStringList ListContatos() const;
    QString MeuNumero() const;
    // The engine status as a line for logs ("WhatsApp: Aguardando leitura QR Code").
    QString engineStatusLine() const;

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

    // Steps run first by FinalizarAplicacao, in the order added (ending the background tasks).
    // Each runs guarded: one failing does not stop the others.
    void addExitHook(std::function<void()> hook);
    // The exit path ("Finalizar Aplicação", closing with the server stopped, SIGTERM/SIGINT):
    // runs the exit hooks, shuts the engine down (no browser is left), stops the server, then
    // asks the application to terminate.
    // A second call while it runs does nothing.
    void FinalizarAplicacao();
    bool isFinishing() const { return m_finishing; }
    // The process's exit status once the exit path has run (0 unless a restart asks the service
    // manager to start the program again).
    int exitCode() const { return m_exitCode; }
    void setExitCode(int code) { m_exitCode = code; }

Q_SIGNALS:
    // After ExibirStatusServidor changed statusView().
    void serverStatusChanged();
    void whatsappStatusChanged();
    // The exit path has run; the application's event loop should end.
    void terminateRequested();

    // The engine's events, raised again on the UI thread for other consumers. Pointer arguments
    // belong to the engine and are valid only during the emission: connect directly (receivers
    // on the UI thread) and copy what you keep.
    // Every status step (OnGetStatus), also when the status did not change.
    void engineStatusChanged(TStatusType status);
    // A QR code taken into qrcodeAut; empty when the pending code was withdrawn.
    void qrCodeReceived(const QString &dataUri);
    void engineConnected();
    void unreadMessages(TChatList *chats);
    void incomingCall(TReturnIncomingCall *call);
    // Rejected operations and the errors the console and the script loader report.
    void engineError(const QString &error, const QString &detail);
    // A pairing code the page gave, to be typed on the phone (8 characters).
    void pairingCodeReceived(const QString &code);

private:
    void installEngineHandlers();
    void removeEngineHandlers();
    // Engine event handlers (UI thread).
    void OnConnected();
    void OnGetQrCode(QObject *Sender, TResultQRCodeClass *QrCode);
    void OnGetStatus();
    void OnGetMyNumber();
    void OnGetAllContactList(TRetornoAllContacts *AllContacts);
    void OnGetPairingCode(const QString &code, const QString &error);
    PairingCodeLogin::Steps pairingSteps();
    void setStatusWhatsapp(const QString &text, StatusColour colour);
    void noteProfileLogin(TStatusType status);
    // Ends the login in order, so that no browser outlives the program.
    void shutDownEngine();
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
    StatusColour m_statusWhatsappColour = StatusColour::WindowText;
    std::vector<std::function<void()>> m_exitHooks;
    bool m_finishing = false;
    int m_exitCode = 0;
    std::unique_ptr<WebhookService> m_webhooks;
    std::unique_ptr<WebhookFeed> m_webhookFeed;
    PairingCodeLogin m_pairing;

    // The one lock of the state the request threads read; held only to change or copy it.
    mutable std::mutex m_sharedLock;
    QStringList m_qrcodeAut;
    QStringList m_listContatos;
    QString m_meuNumero;

    // Last: its handlers reach the members above, so it goes first.
    std::unique_ptr<RAdivov> m_inject1;
};
