#include "app/MainController.h"

#include "app/TControllerConfigSSL.h"
#include "app/TControllerConfigServer.h"
#include "app/TVexException.h"
#include "app/Variaveis.h"
#include "app/WebhookFeed.h"
#include "bot/TBotSettings.h"
#include "model/TReturnIncomingCall.h"
#include "webhook/WebhookService.h"

#include "engine/RAdivov.h"
#include "model/TChatList.h"
#include "util/AppFolder.h"
#include "util/UiThread.h"

#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {
// Set as the last step of the constructor and cleared by the destructor; instance() returns null
// outside that span.
std::atomic<MainController *> g_instance{nullptr};

QString describe(const std::exception_ptr &error)
{
    // Rethrowing is the way to reach the type behind an exception_ptr. Anything not derived from
    // std::exception has no text to read and gets a fixed one.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erro desconhecido");
    }
}
} // namespace

const QString MainController::TituloAplicacao =
    QStringLiteral("VEX SERVER API WHATSAPP - V1.2 - VEX DIVAREVA");

QColor fixedColour(StatusColour c)
{
    switch (c) {
    case StatusColour::Green:
        return QColor(0, 128, 0);
    case StatusColour::Lime:
        return QColor(0, 255, 0);
    case StatusColour::Red:
        return QColor(255, 0, 0);
    // These three have no fixed value here. They fall through to the invalid QColor below, which
    // the caller can tell apart with isValid().
    case StatusColour::GrayText:
    case StatusColour::ActiveCaption:
    case StatusColour::WindowText:
        break;
    }
    return {};
}

MainController::MainController(std::unique_ptr<ServerHost> restServPL, QObject *parent)
    : QObject(parent), m_gestor(std::make_unique<TBotManager>()),
      m_restServPL(std::move(restServPL)), m_pairing(pairingSteps())
{
    if (!m_restServPL)
        throw std::invalid_argument("MainController needs a server host");
    TBotSettings::Ler().AplicarEm(*m_gestor);
    m_gestor->OnInteracao = [this](TBotConversa *c) { InteracaoBot(c); };
    // The webhook queue stores every unread chat list before the bot takes it: the bot marks
    // the chats read in the page, which never reports them again, so a crash in between would
    // lose messages that were not yet written.
    connect(this, &MainController::unreadMessages, this, [this](TChatList *chats) {
        if (!chats)
            return;
        if (m_webhookFeed)
            UiThread::guarded("webhook", [&] { m_webhookFeed->unreadMessages(chats); });
        m_gestor->AdministrarChatList(*m_inject1, *chats);
    });
    m_inject1 = std::make_unique<RAdivov>();
    RAdivov &engine = *m_inject1;
    engine.InjectJS().AutoUpdateTimeOut = 10;
    engine.Config().AutoDelay = 1000;
    engine.AjustNumber().LengthPhone = 8;
    engine.AjustNumber().DDIDefault = 55;
    engine.setFormQrCodeType(Ft_Http);
    installEngineHandlers();
    engine.Loaded();
    g_instance = this;
}

MainController::~MainController()
{
    MainController *self = this;
    // Clears the pointer only if it still names this object, so a controller created in the
    // meantime stays registered.
    g_instance.compare_exchange_strong(self, nullptr);
    // An exception leaving a destructor would end the program through std::terminate().
    try {
        m_restServPL->stop();
    } catch (...) {
        // the host goes away with us; nothing left to report to
    }
    // The engine (and with it the console and its browser) goes before the state its handlers
    // write; nothing it does while going may reach this half-destroyed controller.
    removeEngineHandlers();
    m_inject1.reset();
}

MainController *MainController::instance()
{
    return g_instance;
}

void MainController::FormCreate()
{
    SetServerStatus(TstatusServer::sParado);
    lerConfig();
    IniciarWebhooks();
    AlternarServidor();
    setStatusWhatsapp(QStringLiteral("Whatsapp OFF"), StatusColour::WindowText);
    RetomarLogin();
}

void MainController::IniciarWebhooks()
{
    if (m_webhooks)
        return;
    WebhookService::Options options = WebhookService::fromSettings();
    // Refused targets, a database moved aside and failing targets: standard error and the
    // error log, never in the way of the start.
    options.report = [](const QString &line) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        LogException(TSenderInfo::plainObject(QStringLiteral("WebhookService")),
                     std::runtime_error(line.toStdString()));
    };
    m_webhooks = std::make_unique<WebhookService>(std::move(options));
    m_webhookFeed = std::make_unique<WebhookFeed>(*m_webhooks, [this] { return MeuNumero(); });
    WebhookFeed *feed = m_webhookFeed.get();
    const auto guarded = [](auto fn) { UiThread::guarded("webhook", fn); };
    connect(this, &MainController::engineStatusChanged, this,
            [=](TStatusType status) { guarded([&] { feed->statusChanged(status); }); });
    connect(this, &MainController::qrCodeReceived, this,
            [=](const QString &dataUri) { guarded([&] { feed->qrCodeReceived(dataUri); }); });
    connect(this, &MainController::engineConnected, this,
            [=] { guarded([&] { feed->connected(); }); });
    connect(this, &MainController::incomingCall, this,
            [=](TReturnIncomingCall *call) { guarded([&] { feed->incomingCall(call); }); });
    connect(this, &MainController::engineError, this,
            [=](const QString &error, const QString &detail) {
                guarded([&] { feed->engineError(error, detail); });
            });
    connect(this, &MainController::pairingCodeReceived, this,
            [=](const QString &code) { guarded([&] { feed->pairingCode(code); }); });
}

void MainController::AlternarServidor()
{
    try {
        if (m_restServPL->isActive()) {
            m_restServPL->stop();
        } else {
            // IniciarServidor() catches its own exceptions, so a failure shows only as a host that
            // is still inactive. If the second attempt throws as well, its text replaces the
            // first.
            IniciarServidor();
            // Second attempt when IniciarServidor failed; its error ends the toggle in sErro.
            if (!m_restServPL->isActive())
                m_restServPL->start(m_settings);
            // Reached only when nothing was thrown here, so it drops the text a failed first
            // attempt may have left.
            m_lastError.clear();
        }
        // The state is asked of the host itself. This also replaces the sErro set by a first
        // attempt that failed before the second one worked.
        SetServerStatus(m_restServPL->isActive() ? TstatusServer::sAtivo : TstatusServer::sParado);
    } catch (...) {
        m_lastError = describe(std::current_exception());
        SetServerStatus(TstatusServer::sErro);
    }
}

void MainController::IniciarServidor()
{
    try {
        // Stopping first makes this work as a restart too. A failure sets sErro here, while a
        // success leaves the status for the caller to update.
        m_restServPL->stop();
        // The values are applied here only, so saved settings take effect at the next start.
        m_settings = hostSettings();
        m_restServPL->start(m_settings);
    } catch (...) {
        m_lastError = describe(std::current_exception());
        SetServerStatus(TstatusServer::sErro);
    }
}

void MainController::SetServerStatus(TstatusServer value)
{
    m_serverStatus = value;
    ExibirStatusServidor();
}

void MainController::ExibirStatusServidor()
{
    QString image;
    switch (m_serverStatus) {
    case TstatusServer::sAtivo: {
        // The port comes from the host and not from m_settings, so the view shows what the host
        // reports.
        const QString porta = QString::number(m_restServPL->port());
        m_view.buttonCaption = QStringLiteral("PARAR");
        m_view.statusText = QStringLiteral("Servidor On-line");
        m_view.statusColour = StatusColour::Green;
        image = QStringLiteral("ativo.png");
        if (m_restServPL->isSecure()) {
            m_view.seguroText = QStringLiteral("Seguro : Sim - Porta: ") + porta;
            m_view.seguroColour = StatusColour::Lime;
        } else {
            m_view.seguroText = QStringLiteral("Seguro : Não - Porta: ") + porta;
            m_view.seguroColour = StatusColour::Red;
        }
        break;
    }
    case TstatusServer::sParado:
        m_view.buttonCaption = QStringLiteral("ATIVAR");
        m_view.statusText = QStringLiteral("Servidor Off-line");
        m_view.statusColour = StatusColour::GrayText;
        image = QStringLiteral("parado.png");
        m_view.seguroText = QStringLiteral("Seguro :");
        m_view.seguroColour = StatusColour::ActiveCaption;
        break;
    case TstatusServer::sErro:
        // The button and the security line keep what they showed.
        m_view.statusText = QStringLiteral("Servidor Esta com Erro!");
        m_view.statusColour = StatusColour::Red;
        image = QStringLiteral("erro.png");
        break;
    }
    // A missing picture leaves the previous one in place.
    const QString path = AppFolder::filePath(QStringLiteral("Imags/") + image);
    if (QFileInfo(path).isFile())
        m_view.imagePath = path;
    Q_EMIT serverStatusChanged();
}

QString MainController::statusLine() const
{
    // Gives, for example, "Servidor On-line - Seguro : Não - Porta: 2023" while active, or
    // "Servidor Esta com Erro! (...)" with the last error in the brackets. The stopped state shows
    // the status text alone.
    QString line = m_view.statusText;
    if (m_serverStatus == TstatusServer::sAtivo)
        line += QStringLiteral(" - ") + m_view.seguroText;
    else if (m_serverStatus == TstatusServer::sErro && !m_lastError.isEmpty())
        line += QStringLiteral(" (") + m_lastError + ')';
    return line;
}

bool MainController::closeMinimises() const
{
    // Asks the host directly, so the answer does not depend on the status last displayed.
    return m_restServPL->isActive();
}

void MainController::addExitHook(std::function<void()> hook)
{
    // Hooks run in the order they were added, before FinalizarAplicacao() touches the engine or
    // the server.
    m_exitHooks.push_back(std::move(hook));
}

void MainController::FinalizarAplicacao()
{
    if (m_finishing)
        return;
    // Set before the hooks run, so a call made from inside one of them returns at once instead of
    // starting the shutdown again.
    m_finishing = true;
    for (const auto &hook : m_exitHooks)
        UiThread::guarded("exit hook", hook);
    UiThread::guarded("engine shutdown", [this] { shutDownEngine(); });
    UiThread::guarded("server stop", [this] { m_restServPL->stop(); });
    // Comes last, so that whoever ends the program on this signal does so after the engine and
    // server steps have run.
    Q_EMIT terminateRequested();
}

ServerHostSettings MainController::hostSettings() const
{
    ServerHostSettings s;
    s.port = Variaveis::PortaServidor();
    s.address = Variaveis::EnderecoServidor();
    s.useSsl = Variaveis::UsarSSL();
    s.certFile = Variaveis::ArquivoCertificado();
    s.keyFile = Variaveis::ArquivoChavePrivada();
    s.keyPassword = Variaveis::SenhaChavePrivada();
    return s;
}

void MainController::lerConfig()
{
    TControllerConfigSSL::LerConfig();
    TControllerConfigServer::LerConfig();
}

void MainController::InteracaoBot(TBotConversa *Conversa)
{
    // The pointer is borrowed from the bot manager, and a null argument simply clears it. A new
    // conversation whose answer RespostaNumerica() accepts is finished in this same call, so the
    // pointer set here is dropped again below.
    m_conversaAtual = Conversa;
    if (!Conversa)
        return;
    if (Conversa->Situacao() == saNova && TBotManager::RespostaNumerica(Conversa->Resposta))
        Conversa->setSituacao(saFinalizada);
    // An ended conversation is destroyed once the manager's call returns: keep no reference.
    if (m_conversaAtual == Conversa &&
        (Conversa->Situacao() == saInativa || Conversa->Situacao() == saFinalizada))
        m_conversaAtual = nullptr;
}
