#pragma once

#include "browser/console/TStatusType.h"

#include <QString>
#include <functional>
#include <memory>

class TChatList;
class TReturnIncomingCall;
class WebhookService;

// Turns the engine's events, as the main controller re-emits them, into webhook events. Runs
// on the UI thread; each call only writes the event to the durable queue and returns.
class WebhookFeed
{
public:
    // myNumber gives the account's number for the "conectado" event (may be empty).
    WebhookFeed(WebhookService &service, std::function<QString()> myNumber = {});

    void statusChanged(TStatusType status);      // "estado"; "desconectado" on leaving the session
    void qrCodeReceived(const QString &dataUri); // "qrcode" (an empty code is not an event)
    void connected();                            // "conectado"
    void unreadMessages(const TChatList *chats); // one "mensagem" per incoming message
    void incomingCall(const TReturnIncomingCall *call);            // "chamada"
    void engineError(const QString &error, const QString &detail); // "erro"
    void pairingCode(const QString &code);                         // "pareamento"

    static bool isLoggedIn(TStatusType status);

private:
    WebhookService &m_service;
    std::function<QString()> m_myNumber;
    bool m_loggedIn = false;
};
