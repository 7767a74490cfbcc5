#pragma once

#include "app/PairingCodeResult.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// The login with a pairing code, as a request thread sees it: starts the login when none runs,
// waits until the page shows its login screen, asks it for a code for the number and waits for
// the answer the engine hands in (deliver), all within one bound. One request at a time; a
// second waits its turn within its own bound.
class PairingCodeLogin
{
public:
    struct Steps
    {
        std::function<TStatusType()> status;      // any thread
        std::function<void()> startLogin;         // hands itself to the UI thread
        std::function<bool(const QString &)> ask; // false: no page to ask; may throw
        // Any thread: whether the page shows its login screen while the state still says
        // Server_Connecting (a login asked for over HTTP shows its QR code in that state).
        std::function<bool()> loginScreen;
    };

    static constexpr std::chrono::milliseconds kPollInterval{20};
    static constexpr int kCodeLength = 8;
    static inline const QString kNotACode = QStringLiteral("a página não deu um código: \"%1\"");

    explicit PairingCodeLogin(Steps steps);

    // Request threads only (it blocks).
    PairingCodeResult request(const QString &digits, std::chrono::milliseconds bound);

    // The page's answer (UI thread): a code, or an empty code and why there is none. Kept only
    // while a request waits for it.
    void deliver(const QString &code, const QString &error);

    // Eight capital letters or digits, as WhatsApp shows them without the dash.
    static bool isPairingCode(const QString &code);
    // States in which asking starts a login first, and those in which one is on its way.
    static bool startsLogin(TStatusType state);
    static bool loginUnderWay(TStatusType state);

private:
    struct Answer
    {
        QString code;
        QString error;
    };

    PairingCodeResult askAndWait(const QString &digits,
                                 std::chrono::steady_clock::time_point deadline);
    std::optional<TStatusType> waitForLoginScreen(std::chrono::steady_clock::time_point deadline);

    Steps m_steps;
    std::timed_mutex m_turn; // one request at a time
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_waiting = false;
    std::optional<Answer> m_answer;
};
