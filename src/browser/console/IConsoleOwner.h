#pragma once

#include "browser/console/TStatusType.h"

#include <QString>
#include <QStringList>

class QObject;
class TResultQRCodeClass;
class TRetornoAllContacts;

// What the browser console needs of the engine that owns it (its OwnerForm). The engine
// implements it; tests use a small stand-in. Every call arrives on the UI thread.
class IConsoleOwner
{
public:
    virtual ~IConsoleOwner() = default;

    // The engine itself, as the sender of the events the console raises for it.
    virtual QObject *ownerObject() = 0;

    // The engine status (read, never written by the console).
    virtual TStatusType Status() const = 0;

    // The page script (InjectJS): whether one is loaded, and its lines.
    virtual bool InjectJSReady() const = 0;
    virtual QStringList JSScript() const = 0;

    // Engine settings: Config.SecondsMonitor and Config.Zoom.
    virtual int ConfigSecondsMonitor() const = 0;
    virtual int ConfigZoom() const = 0;

    // Engine events raised by the console. Each raise does nothing when the engine has no
    // handler assigned; objects passed live only for the call.
    virtual void RaiseAfterInjectJS() = 0;                       // OnAfterInjectJS
    virtual bool HasOnGetQrCode() const = 0;                     // OnGetQrCode assigned?
    virtual void RaiseGetQrCode(TResultQRCodeClass *QrCode) = 0; // OnGetQrCode
    virtual void
    RaiseGetAllContactList(TRetornoAllContacts *AllContacts) = 0; // OnGetAllContactList
    virtual void RaiseGetInviteGroup(const QString &Invite) = 0;  // OnGetInviteGroup

    // The browser ended without being asked (crashed, killed, page gone or not answering); the
    // console shuts itself down next. Called while the status is still the one before.
    virtual void BrowserFailed(const QString &reason) { (void)reason; }
    // The login page could not be loaded (the browser's error text); the browser stays.
    virtual void PageLoadFailed(const QString &url, const QString &error)
    {
        (void)url;
        (void)error;
    }
};
