#include "app/PairingCodeLogin.h"

#include "util/EngineError.h"

#include <thread>

using Clock = std::chrono::steady_clock;
using Outcome = PairingCodeResult::Outcome;

PairingCodeLogin::PairingCodeLogin(Steps steps) : m_steps(std::move(steps))
{
}

bool PairingCodeLogin::isPairingCode(const QString &code)
{
    if (code.size() != kCodeLength)
        return false;
    for (const QChar c : code) {
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

bool PairingCodeLogin::startsLogin(TStatusType state)
{
    return state == Inject_Destroy || state == Server_Disconnected || state == Server_TimeOut;
}

bool PairingCodeLogin::loginUnderWay(TStatusType state)
{
    return state == Server_Connecting || state == Server_ConnectingReaderCode;
}

PairingCodeResult PairingCodeLogin::request(const QString &digits, std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    std::unique_lock turn(m_turn, std::defer_lock);
    if (!turn.try_lock_until(deadline))
        return {.outcome = Outcome::Busy};
    const TStatusType state = m_steps.status();
    if (startsLogin(state))
        m_steps.startLogin();
    else if (!loginUnderWay(state))
        return {.outcome = Outcome::Unavailable, .state = state};
    const std::optional<TStatusType> other = waitForLoginScreen(deadline);
    if (other)
        return *other == Server_Connecting ? PairingCodeResult{.outcome = Outcome::TimedOut}
                                           : PairingCodeResult{.state = *other};
    return askAndWait(digits, deadline);
}

// Nothing when the page shows its login screen; else the state it was left in (still
// Server_Connecting at the deadline, or a state with no login screen to come).
std::optional<TStatusType> PairingCodeLogin::waitForLoginScreen(Clock::time_point deadline)
{
    for (;;) {
        const TStatusType state = m_steps.status();
        if (state == Server_ConnectingReaderCode ||
            (state == Server_Connecting && m_steps.loginScreen && m_steps.loginScreen()))
            return std::nullopt;
        if (state != Server_Connecting || Clock::now() >= deadline)
            return state;
        std::this_thread::sleep_for(kPollInterval);
    }
}

PairingCodeResult PairingCodeLogin::askAndWait(const QString &digits, Clock::time_point deadline)
{
    {
        std::lock_guard lock(m_mutex);
        m_answer.reset();
        m_waiting = true; // before asking: the answer may come before ask returns
    }
    const auto stopWaiting = [this] {
        std::lock_guard lock(m_mutex);
        m_waiting = false;
    };
    bool asked = false;
    try {
        asked = m_steps.ask(digits);
    } catch (const EngineError &e) {
        stopWaiting();
        return {.outcome = Outcome::Refused, .reason = e.text()};
    }
    if (!asked) {
        stopWaiting();
        return {.outcome = Outcome::Unavailable, .state = m_steps.status()};
    }
    std::unique_lock lock(m_mutex);
    const bool answered =
        m_answered.wait_until(lock, deadline, [this] { return m_answer.has_value(); });
    m_waiting = false;
    if (!answered)
        return {.outcome = Outcome::TimedOut};
    if (m_answer->code.isEmpty())
        return {.outcome = Outcome::Refused, .reason = m_answer->error};
    if (!isPairingCode(m_answer->code))
        return {.outcome = Outcome::Refused, .reason = kNotACode.arg(m_answer->code)};
    return {.outcome = Outcome::Code, .code = m_answer->code};
}

void PairingCodeLogin::deliver(const QString &code, const QString &error)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_waiting)
            return;
        m_answer = Answer{code, error};
    }
    m_answered.notify_all();
}
