#pragma once

#include "app/PairingCodeResult.h"
#include "browser/console/TStatusType.h"

#include <QStringList>

// What the dashboard pages use of the main window and its engine. Status() and qrcodeAut() may
// be called from any thread; the operations run on the UI thread only (the pages hand them
// over and wait).
class DashboardEngine
{
public:
    virtual ~DashboardEngine() = default;

    virtual TStatusType Status() const = 0;
    // A copy of the pending QR code lines (a data URI as a rule), taken under the main lock.
    virtual QStringList qrcodeAut() const = 0;

    // UI thread: starts the WhatsApp login unless the engine is logged in.
    virtual void AutenticarWhatsapp() = 0;
    // UI thread: the engine logs the account out (queued), then shuts its console down; throws
    // while a shutdown is already under way.
    virtual void Logtout() = 0;
    virtual void Disconnect() = 0;

    // Our extension, any thread (it blocks up to its bound): a pairing code for the number
    // (digits), starting the login when none runs, as the event wpairingcode asks for one.
    virtual PairingCodeResult SolicitarCodigoPareamento(const QString &digits) = 0;
};
