#include "app/WebhookFeed.h"

#include "engine/RAdivov.h"
#include "model/TChatList.h"
#include "model/TReturnIncomingCall.h"
#include "webhook/WebhookService.h"

WebhookFeed::WebhookFeed(WebhookService &service, std::function<QString()> myNumber)
    : m_service(service), m_myNumber(std::move(myNumber))
{
}

bool WebhookFeed::isLoggedIn(TStatusType status)
{
    return status == Server_Connected || status == Inject_Initialized;
}

// "estado" goes out for every call, "desconectado" after it only on leaving a session: after
// Inject_Initialized, the first logged-out status other than Inject_Initializing raises it, a
// second one does not.
void WebhookFeed::statusChanged(TStatusType status)
{
    m_service.raise(
        "estado", {{"status", int(status)}, {"texto", RAdivov::StatusToStr(status).toStdString()}});
    const bool loggedIn = isLoggedIn(status);
    // Logged out: the session ended (by the phone, a logout or the browser going away).
    if (m_loggedIn && !loggedIn && status != Inject_Initializing)
        m_service.raise("desconectado", {{"status", int(status)},
                                         {"texto", RAdivov::StatusToStr(status).toStdString()}});
    // Stored last, since the test above needs the previous value.
    m_loggedIn = loggedIn;
}

void WebhookFeed::qrCodeReceived(const QString &dataUri)
{
    if (!dataUri.isEmpty())
        m_service.raise("qrcode", {{"qrcode", dataUri.toStdString()}});
}

void WebhookFeed::connected()
{
    // Set here too, so a later loss counts even if no logged-in status came first.
    m_loggedIn = true;
    // The number is asked for at each event, not at construction; without a callback it is empty.
    m_service.raise("conectado", {{"numero", m_myNumber ? m_myNumber().toStdString() : ""}});
}

void WebhookFeed::unreadMessages(const TChatList *chats)
{
    if (chats)
        m_service.raiseMessages(*chats);
}

void WebhookFeed::incomingCall(const TReturnIncomingCall *call)
{
    if (call)
        m_service.raise("chamada", {{"contato", call->contact.toStdString()}});
}

void WebhookFeed::engineError(const QString &error, const QString &detail)
{
    m_service.raise("erro", {{"erro", error.toStdString()}, {"detalhe", detail.toStdString()}});
}

void WebhookFeed::pairingCode(const QString &code)
{
    if (!code.isEmpty())
        m_service.raise("pareamento", {{"codigo", code.toStdString()}});
}
