#pragma once

#include "app/PairingCodeResult.h"
#include "browser/console/TStatusType.h"
#include "model/PageScriptReport.h"

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

// What the REST events need of the main window and its engine. One implementation forwards to
// the main controller (MainControllerLink); tests put a fake in its place.
// Threads: every member is called on request threads. The ones marked "UI thread" hand their
// work to the UI thread and wait for it, carrying its exceptions back.
class WhatsappLink
{
public:
    virtual ~WhatsappLink() = default;

    // The engine state as one whole value, and Auth(false).
    virtual TStatusType status() const = 0;
    bool auth() const { return status() == Inject_Initialized; }

    // UI thread: start the WhatsApp login; ask for the full contact list; log out and restart.
    virtual void autenticarWhatsapp() = 0;
    virtual void processarListAllContatos() = 0;
    virtual void reiniciarAplicacao() = 0;
    // End the background tasks (attachment deletions) and wait for them.
    virtual void encerrarTasks() = 0;

    // Copies of the main window's shared members, taken under its lock.
    virtual QStringList qrcodeAut() const = 0;
    virtual QStringList listContatos() const = 0;
    virtual QString meuNumero() const = 0;

    // The engine's queued sending operations (return at once).
    virtual void send(const QString &chatId, const QString &message) = 0;
    virtual void sendFile(const QString &chatId, const std::filesystem::path &file,
                          const QString &message) = 0;
    virtual void sendBase64(const QString &base64, const QString &chatId, const QString &fileName,
                            const QString &message) = 0;

    // PortaServidor, for the "log in first" message.
    virtual int portaServidor() const = 0;

    // Our extensions. A pairing code for the number (digits) from the page, starting the login
    // when none runs; blocks up to its own bound.
    virtual PairingCodeResult solicitarCodigoPareamento(const QString &digits) = 0;
    // The page script's last self-check; none before the first injection. Never blocks.
    virtual std::optional<PageScriptReport> pageScript() const = 0;
};
