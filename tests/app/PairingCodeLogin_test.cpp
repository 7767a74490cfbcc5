// The pairing-code login on its own, with scripted steps: when it starts a login, how it waits
// for the login screen, one request at a time, its bound, and the page's refusals. The bounds
// are short; every test that waits for one waits for something that cannot come.

#include "app/PairingCodeLogin.h"
#include "support/QStringPrinter.h"
#include "util/EngineError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Outcome = PairingCodeResult::Outcome;

namespace {

constexpr auto kShort = 60ms; // a bound meant to run out
constexpr auto kLong = 30s;   // a bound never meant to run out (the answer ends the wait)

// Scripted engine steps: the states status() reads one after the other (the last one stays),
// and what ask() does with the number.
class ScriptedSteps
{
public:
    explicit ScriptedSteps(std::deque<TStatusType> states) : m_states(std::move(states)) {}

    PairingCodeLogin::Steps steps()
    {
        return {
            .status = [this] { return next(); },
            .startLogin = [this] { ++starts; },
            .ask =
                [this](const QString &digits) {
                    {
                        std::lock_guard lock(m_mutex);
                        asked.push_back(digits);
                    }
                    return onAsk ? onAsk(digits) : true;
                },
            .loginScreen = [this] { return codeShown.load(); },
        };
    }

    std::function<bool(const QString &)> onAsk;
    std::atomic<bool> codeShown{false}; // the page shows a QR code
    std::atomic<int> starts{0};
    std::vector<QString> asked;
    std::vector<QString> askedNumbers() const
    {
        std::lock_guard lock(m_mutex);
        return asked;
    }
    int reads() const
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    TStatusType next()
    {
        std::lock_guard lock(m_mutex);
        ++m_reads;
        const TStatusType state = m_states.front();
        if (m_states.size() > 1)
            m_states.pop_front();
        return state;
    }

    mutable std::mutex m_mutex;
    std::deque<TStatusType> m_states;
    int m_reads = 0;
};

} // namespace

TEST(PairingCodeLogin, StartsALoginOnlyWhereNoneRunsAndAsksOnceTheLoginScreenShows)
{
    struct Case
    {
        TStatusType first;
        int starts;
    };
    for (const Case c :
         {Case{Inject_Destroy, 1}, Case{Server_Disconnected, 1}, Case{Server_TimeOut, 1},
          Case{Server_Connecting, 0}, Case{Server_ConnectingReaderCode, 0}}) {
        // The page takes a few polls to show its login screen.
        ScriptedSteps steps({c.first, Server_Connecting, Server_Connecting, Server_Connecting,
                             Server_ConnectingReaderCode});
        PairingCodeLogin login(steps.steps());
        steps.onAsk = [&](const QString &) {
            login.deliver("ABCD1234", {}); // the answer may come before ask returns
            return true;
        };
        const PairingCodeResult result = login.request("5511987654321", kLong);
        EXPECT_EQ(result.outcome, Outcome::Code) << int(c.first);
        EXPECT_EQ(result.code, "ABCD1234") << int(c.first);
        EXPECT_EQ(steps.starts, c.starts) << int(c.first);
        EXPECT_EQ(steps.asked, std::vector<QString>{"5511987654321"}) << int(c.first);
    }
}

// A login asked for over HTTP shows its QR code while the state still says Server_Connecting:
// the code on the page is the login screen too.
TEST(PairingCodeLogin, AQrCodeShownWhileConnectingIsTheLoginScreen)
{
    ScriptedSteps steps({Inject_Destroy, Server_Connecting});
    PairingCodeLogin login(steps.steps());
    steps.onAsk = [&](const QString &) {
        login.deliver("WXYZ5678", {});
        return true;
    };
    std::thread page([&] {
        std::this_thread::sleep_for(PairingCodeLogin::kPollInterval * 3);
        steps.codeShown = true;
    });
    const PairingCodeResult result = login.request("5511987654321", kLong);
    page.join();
    EXPECT_EQ(result.outcome, Outcome::Code);
    EXPECT_EQ(result.code, "WXYZ5678");
    EXPECT_EQ(steps.starts, 1);

    ScriptedSteps never({Server_Connecting});
    PairingCodeLogin waiting(never.steps());
    EXPECT_EQ(waiting.request("5511987654321", kShort).outcome, Outcome::TimedOut);
    EXPECT_TRUE(never.askedNumbers().empty());
}

TEST(PairingCodeLogin, StatesWithoutALoginToComeAskNothing)
{
    for (const TStatusType state :
         {Inject_Initialized, Inject_Initializing, Server_Connected, Server_ConnectedDown,
          Inject_Destroying, Server_Disconnecting, Server_ConnectingNoPhone}) {
        ScriptedSteps steps({state});
        PairingCodeLogin login(steps.steps());
        const PairingCodeResult result = login.request("5511987654321", kLong);
        EXPECT_EQ(result.outcome, Outcome::Unavailable) << int(state);
        EXPECT_EQ(result.state, state);
        EXPECT_EQ(steps.starts, 0);
        EXPECT_TRUE(steps.asked.empty());
    }
}

TEST(PairingCodeLogin, WaitingForTheLoginScreenEndsAtTheBoundOrWhenTheLoginGoesElsewhere)
{
    // Still connecting when the bound runs out: a time-out, nothing asked.
    ScriptedSteps stuck({Server_Disconnected, Server_Connecting});
    PairingCodeLogin waiting(stuck.steps());
    EXPECT_EQ(waiting.request("5511987654321", kShort).outcome, Outcome::TimedOut);
    EXPECT_TRUE(stuck.asked.empty());
    EXPECT_GT(stuck.reads(), 2) << "it polled while waiting";

    // The scan came first: logged in, no code to ask for.
    ScriptedSteps scanned({Server_Connecting, Server_Connecting, Inject_Initialized});
    PairingCodeLogin elsewhere(scanned.steps());
    const PairingCodeResult result = elsewhere.request("5511987654321", kLong);
    EXPECT_EQ(result.outcome, Outcome::Unavailable);
    EXPECT_EQ(result.state, Inject_Initialized);
    EXPECT_TRUE(scanned.asked.empty());
}

TEST(PairingCodeLogin, ThePageAnswersRefusalsAndNotACode)
{
    struct Case
    {
        QString code;
        QString error;
        Outcome outcome;
        QString reason;
    };
    const std::vector<Case> cases{
        {"", "rate-overlimit", Outcome::Refused, "rate-overlimit"},
        {"abcd1234", "", Outcome::Refused, PairingCodeLogin::kNotACode.arg("abcd1234")},
        {"ABCD-1234", "", Outcome::Refused, PairingCodeLogin::kNotACode.arg("ABCD-1234")},
        {"ABC123", "", Outcome::Refused, PairingCodeLogin::kNotACode.arg("ABC123")},
        {"Z9Z9Z9Z9", "", Outcome::Code, ""},
    };
    for (const Case &c : cases) {
        ScriptedSteps steps({Server_ConnectingReaderCode});
        PairingCodeLogin login(steps.steps());
        steps.onAsk = [&](const QString &) {
            login.deliver(c.code, c.error);
            return true;
        };
        const PairingCodeResult result = login.request("5511987654321", kLong);
        EXPECT_EQ(result.outcome, c.outcome) << c.code.toStdString();
        EXPECT_EQ(result.reason, c.reason) << c.code.toStdString();
    }
}

TEST(PairingCodeLogin, NoPageToAskOrTheConsoleRefusingEndsAtOnce)
{
    ScriptedSteps noPage(
        {Server_ConnectingReaderCode, Server_ConnectingReaderCode, Server_Disconnected});
    PairingCodeLogin gone(noPage.steps());
    noPage.onAsk = [](const QString &) { return false; };
    const PairingCodeResult none = gone.request("5511987654321", kLong);
    EXPECT_EQ(none.outcome, Outcome::Unavailable);
    EXPECT_EQ(none.state, Server_Disconnected); // read after the failed ask

    ScriptedSteps refusing({Server_ConnectingReaderCode});
    PairingCodeLogin console(refusing.steps());
    refusing.onAsk = [](const QString &) -> bool { throw EngineError("sem conexão"); };
    const PairingCodeResult refused = console.request("5511987654321", kLong);
    EXPECT_EQ(refused.outcome, Outcome::Refused);
    EXPECT_EQ(refused.reason, "sem conexão");
}

TEST(PairingCodeLogin, AnAnswerNobodyWaitsForIsDroppedAndNoAnswerIsATimeOut)
{
    ScriptedSteps steps({Server_ConnectingReaderCode});
    PairingCodeLogin login(steps.steps());
    login.deliver("ABCD1234", {}); // before any request: not kept for the next one
    EXPECT_EQ(login.request("5511987654321", kShort).outcome, Outcome::TimedOut);
    login.deliver("EFGH5678", {}); // after that request gave up: dropped as well
    EXPECT_EQ(login.request("5511987654321", kShort).outcome, Outcome::TimedOut);
    EXPECT_EQ(steps.asked.size(), 2u);
}

TEST(PairingCodeLogin, OneRequestAtATimeTheSecondWaitsItsTurnWithinItsOwnBound)
{
    ScriptedSteps steps({Server_ConnectingReaderCode});
    PairingCodeLogin login(steps.steps());
    std::promise<void> firstAsked;
    steps.onAsk = [&](const QString &digits) {
        if (digits == "5511900000001")
            firstAsked.set_value();
        return true;
    };
    auto first =
        std::async(std::launch::async, [&] { return login.request("5511900000001", kLong); });
    firstAsked.get_future().wait(); // the first holds the turn until its answer

    // A second with a short bound never gets the turn: busy, and it asked nothing.
    EXPECT_EQ(login.request("5511900000002", kShort).outcome, Outcome::Busy);
    EXPECT_EQ(steps.askedNumbers().size(), 1u);

    // One with a long bound gets the turn once the first has its code, and asks for itself.
    auto third =
        std::async(std::launch::async, [&] { return login.request("5511900000003", kLong); });
    login.deliver("FIRST111", {});
    EXPECT_EQ(first.get().code, "FIRST111");
    // The third asks only after the first is done; answer it once it has.
    while (steps.askedNumbers().size() < 2)
        std::this_thread::yield();
    EXPECT_EQ(steps.askedNumbers().back(), "5511900000003");
    login.deliver("THIRD333", {});
    EXPECT_EQ(third.get().code, "THIRD333");
}
