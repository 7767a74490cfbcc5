// The main controller's link to the WhatsApp engine: the engine's event handlers, the state the
// REST events read, the two login operations and the engine's part of the exit path.

#include "app/MainController.h"

#include "app/LoginMarker.h"
#include "app/TSenderInfo.h"
#include "app/TVexException.h"
#include "browser/console/TFrmConsole.h"
#include "engine/RAdivov.h"
#include "model/TContactClass.h"
#include "model/TResultQRCodeClass.h"
#include "model/TRetornoAllContacts.h"
#include "model/TextLines.h"
#include "util/EngineError.h"
#include "util/Helpers.h"
#include "util/UiThread.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <stdexcept>

namespace {

// The line of a contact for ListContatos ("11987654321|Maria"); nothing for contacts of other
// countries, without a name, groups and other kinds.
std::optional<QString> contactLine(const TContactClass &contact)
{
    static const QString kCountry = QStringLiteral("55");
    static const QString kPerson = QStringLiteral("@c.us");
    if (!contact.id.startsWith(kCountry) || contact.name.isEmpty() ||
        !contact.id.contains(kPerson, Qt::CaseSensitive))
        return std::nullopt;
    QString number = contact.id;
    number.remove(kPerson, Qt::CaseSensitive);
    return number.mid(kCountry.size()) + QLatin1Char('|') + contact.name;
}

// Runs op on the UI thread: at once when called there, otherwise handed over and waited for.
// Answers whether it was handed over.
bool handedOver(MainController *controller, void (MainController::*op)())
{
    if (UiThread::isCurrent())
        return false;
    const QPointer<MainController> self(controller);
    UiThread::run([self, op] {
        if (self)
            (self.data()->*op)();
    });
    return true;
}

} // namespace

void MainController::installEngineHandlers()
{
    RAdivov &engine = *m_inject1;
    // Handlers swallow their own errors: the engine raises them from inside its own work.
    engine.OnConnected = [this](QObject *) {
        UiThread::guarded("OnConnected", [this] { OnConnected(); });
    };
    engine.OnGetQrCode = [this](QObject *sender, TResultQRCodeClass *qrCode) {
        UiThread::guarded("OnGetQrCode", [&] { OnGetQrCode(sender, qrCode); });
    };
    engine.OnGetStatus = [this](QObject *) {
        UiThread::guarded("OnGetStatus", [this] { OnGetStatus(); });
    };
    engine.OnGetMyNumber = [this](QObject *) {
        UiThread::guarded("OnGetMyNumber", [this] { OnGetMyNumber(); });
    };
    engine.OnGetAllContactList = [this](TRetornoAllContacts *contacts) {
        UiThread::guarded("OnGetAllContactList", [&] { OnGetAllContactList(contacts); });
    };
    engine.OnGetUnReadMessages = [this](TChatList *chats) {
        UiThread::guarded("OnGetUnReadMessages", [&] { Q_EMIT unreadMessages(chats); });
    };
    engine.OnGetIncomingCall = [this](TReturnIncomingCall *call) {
        UiThread::guarded("OnGetIncomingCall", [&] { Q_EMIT incomingCall(call); });
    };
    engine.OnErroAndWarning = [this](QObject *, const QString &error, const QString &detail) {
        UiThread::guarded("OnErroAndWarning", [&] {
            // A login page that cannot load is an operator's matter: worth a log file.
            if (error == RAdivov::kPageLoadFailedText)
                LogException(
                    TSenderInfo::plainObject(QStringLiteral("RAdivov")),
                    std::runtime_error((error + QStringLiteral(" | ") + detail).toStdString()));
            Q_EMIT engineError(error, detail);
        });
    };
    engine.OnGetPairingCode = [this](const QString &code, const QString &error) {
        UiThread::guarded("OnGetPairingCode", [&] { OnGetPairingCode(code, error); });
    };
    // A page script that fails is what breaks when WhatsApp Web changes: worth a log file.
    engine.OnPageScriptFault = [](QObject *, const QString &error, const QString &detail) {
        LogException(TSenderInfo::plainObject(QStringLiteral("js.abr")),
                     std::runtime_error((error + QStringLiteral(" | ") + detail).toStdString()));
    };
}

void MainController::removeEngineHandlers()
{
    RAdivov &engine = *m_inject1;
    engine.OnConnected = {};
    engine.OnGetQrCode = {};
    engine.OnGetStatus = {};
    engine.OnGetMyNumber = {};
    engine.OnGetAllContactList = {};
    engine.OnGetUnReadMessages = {};
    engine.OnGetIncomingCall = {};
    engine.OnErroAndWarning = {};
    engine.OnGetPairingCode = {};
    engine.OnPageScriptFault = {};
}

// ---- operations for the REST events ---------------------------------------------------------

void MainController::AutenticarWhatsapp()
{
    if (handedOver(this, &MainController::AutenticarWhatsapp))
        return;
    // A login started while the program ends would leave its browser behind.
    if (m_finishing)
        return;
    RAdivov &engine = *m_inject1;
    if (engine.Auth(false))
        return;
    engine.setFormQrCodeType(Ft_None);
    engine.FormQrCodeStart(true);
}

void MainController::ProcessarListAllContatos()
{
    if (handedOver(this, &MainController::ProcessarListAllContatos))
        return;
    try {
        m_inject1->GetAllContacts();
    } catch (const EngineError &e) {
        // A page that cannot take the request yet: the list stays as it is.
        m_inject1->Int_OnErroAndWarning(m_inject1.get(), e.text(),
                                        QStringLiteral("GetAllContacts"));
    }
}

PairingCodeLogin::Steps MainController::pairingSteps()
{
    return {
        .status = [this] { return m_inject1->Status(); },
        .startLogin = [this] { AutenticarWhatsapp(); },
        .ask = [this](const QString &digits) { return m_inject1->RequestPairingCode(digits); },
        .loginScreen = [this] { return !qrcodeAut().isEmpty(); },
    };
}

PairingCodeResult MainController::SolicitarCodigoPareamento(const QString &digits,
                                                            std::chrono::milliseconds bound)
{
    if (m_finishing)
        return {.state = m_inject1->Status()};
    return m_pairing.request(digits, bound);
}

void MainController::OnGetPairingCode(const QString &code, const QString &error)
{
    m_pairing.deliver(code, error);
    if (!code.isEmpty())
        Q_EMIT pairingCodeReceived(code);
}

QStringList MainController::qrcodeAut() const
{
    std::lock_guard lock(m_sharedLock);
    return m_qrcodeAut;
}

QStringList MainController::ListContatos() const
{
    std::lock_guard lock(m_sharedLock);
    return m_listContatos;
}

QString MainController::MeuNumero() const
{
    std::lock_guard lock(m_sharedLock);
    return m_meuNumero;
}

QString MainController::engineStatusLine() const
{
    return QStringLiteral("WhatsApp: ") + m_inject1->StatusToStr();
}

// ---- engine event handlers ------------------------------------------------------------------

void MainController::OnConnected()
{
    {
        std::lock_guard lock(m_sharedLock);
        m_qrcodeAut.clear();
    }
    // No handler ever sets the label back.
    setStatusWhatsapp(QStringLiteral("WhatsApp Conectado"), StatusColour::Green);
    Q_EMIT engineConnected();
    m_inject1->GetMe();
}

void MainController::OnGetQrCode(QObject *Sender, TResultQRCodeClass *QrCode)
{
    auto *engine = qobject_cast<RAdivov *>(Sender);
    if (!engine)
        engine = m_inject1.get();
    // A code the page still shows after the login is of no use to anyone.
    if (m_finishing || engine->applicationTerminating() || engine->Auth(false))
        return;
    const QString code = QrCode ? QrCode->AQrCode : QString();
    if (!code.isEmpty())
        LoginMarker::ofProfile().clear(); // a code to scan: the profile holds no login
    {
        std::lock_guard lock(m_sharedLock);
        m_qrcodeAut = TextLines::split(code);
    }
    Q_EMIT qrCodeReceived(code);
}

void MainController::OnGetStatus()
{
    const TStatusType status = m_inject1->Status();
    if (status == Inject_Initialized) {
        TFrmConsole *console = FrmConsole;
        if (console && console->Visible())
            console->Hide(); // the console window only hides until its shutdown
    }
    noteProfileLogin(status);
    Q_EMIT engineStatusChanged(status);
}

// The profile's login mark follows what the page showed last: logged in, or a QR code (the
// profile holds no login any more) or the phone's end of the session.
void MainController::noteProfileLogin(TStatusType status)
{
    if (status == Inject_Initialized)
        LoginMarker::ofProfile().mark();
    else if (status == Server_ConnectingReaderCode || status == Server_ConnectedDown)
        LoginMarker::ofProfile().clear();
}

void MainController::RetomarLogin()
{
    if (!LoginMarker::ofProfile().present())
        return;
    // After the start has returned, so a desktop face is up and the server answers meanwhile.
    QTimer::singleShot(0, this, [this] {
        UiThread::guarded("login resumed at start", [this] { AutenticarWhatsapp(); });
    });
}

void MainController::OnGetMyNumber()
{
    const QString number = m_inject1->MyNumber();
    std::lock_guard lock(m_sharedLock);
    m_meuNumero = number;
}

void MainController::OnGetAllContactList(TRetornoAllContacts *AllContacts)
{
    // No answer at all leaves the list as it was.
    if (!AllContacts)
        return;
    // Built aside and swapped in, so a reader sees the old list or the new one, never a part.
    QStringList lines;
    for (const auto &contact : AllContacts->result) {
        if (!contact)
            continue;
        if (const std::optional<QString> line = contactLine(*contact))
            lines << *line;
    }
    std::lock_guard lock(m_sharedLock);
    m_listContatos.swap(lines);
}

void MainController::setStatusWhatsapp(const QString &text, StatusColour colour)
{
    m_statusWhatsapp = text;
    m_statusWhatsappColour = colour;
    Q_EMIT whatsappStatusChanged();
}

// ---- exit -----------------------------------------------------------------------------------

void MainController::shutDownEngine()
{
    RAdivov &engine = *m_inject1;
    if (!FrmConsole)
        return; // no login was started: there is no browser
    try {
        engine.Disconnect();
    } catch (const EngineError &) {
        // A disconnect is already under way further down the stack (the phone ended the
        // session): let its notifications run here until the console is gone.
        QElapsedTimer clock;
        clock.start();
        while (FrmConsole && engine.Status() != Inject_Destroy &&
               clock.elapsed() < RAdivov::kDisconnectBoundMs)
            WaitPumpingMessages(10);
    }
}
