// The engine's side of our own page script: its error reports, its self-check and the
// pairing-code login.

#include "browser/console/TFrmConsole.h"
#include "engine/RAdivov.h"
#include "model/TPageScriptError.h"
#include "model/TPageScriptSelfCheck.h"
#include "util/UiThread.h"

void RAdivov::pageScriptAnswer(TTypeHeader kind, const QString &value, TResponseObject *payload)
{
    switch (kind) {
    case Th_PageScriptError: {
        const auto *error = dynamic_cast<TPageScriptError *>(payload);
        const QString function = error ? error->function : QString();
        const QString reason = error ? error->reason : QString();
        pageScriptFault(kPageScriptErrorText.arg(function, reason), function);
        // A failed pairing request is its answer too: the caller waits for one.
        if (function == kPairingFunction && OnGetPairingCode)
            OnGetPairingCode(QString(), reason);
        break;
    }
    case Th_SelfCheck:
        if (const auto *check = dynamic_cast<TPageScriptSelfCheck *>(payload))
            pageScriptSelfCheck(*check);
        break;
    case Th_GetPairingCode:
        if (OnGetPairingCode)
            OnGetPairingCode(value.trimmed(), QString());
        break;
    default:
        break;
    }
}

void RAdivov::pageScriptFault(const QString &text, const QString &detail)
{
    Int_OnErroAndWarning(this, text, detail);
    if (OnPageScriptFault)
        OnPageScriptFault(this, text, detail);
}

// Kept for /health and /metrics at every check; missing bindings are reported once per page
// load, however often the page is asked to check itself.
void RAdivov::pageScriptSelfCheck(const TPageScriptSelfCheck &check)
{
    {
        std::lock_guard lock(m_pageScriptMutex);
        m_pageScript = PageScriptReport{check.version, check.missing};
    }
    if (check.missing.isEmpty() || m_missingReported)
        return;
    m_missingReported = true;
    pageScriptFault(kMissingBindingsText.arg(check.missing.join(QStringLiteral(", "))),
                    QStringLiteral("selfCheck"));
}

std::optional<PageScriptReport> RAdivov::pageScriptReport() const
{
    std::lock_guard lock(m_pageScriptMutex);
    return m_pageScript;
}

bool RAdivov::RequestPairingCode(const QString &digits)
{
    bool asked = false;
    UiThread::run([&] {
        if (applicationTerminating())
            return;
        if (TFrmConsole *console = FrmConsole) {
            console->RequestPairingCode(digits);
            asked = true;
        }
    });
    return asked;
}
