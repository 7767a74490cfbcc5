#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

// Counts failed logins per client address. Once an address has failed kMaxFailures times within
// one window of kWindow (starting at its first failure), every further login from it is refused
// (429) until that window ends, right or wrong. Shared by every login of the program
// (token login, the dashboard's Basic login) through shared().
class FailedLoginLimiter
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxFailures = 20;
    static constexpr std::chrono::seconds kWindow{60};
    // Addresses remembered at most; past that, expired windows are dropped first and then
    // the whole table (an attacker with that many addresses is not slowed by it anyway).
    static constexpr size_t kMaxAddresses = 100000;

    static FailedLoginLimiter &shared();

    // True while address is locked out. An empty address (a request built in-process) never is.
    bool blocked(const std::string &address, Clock::time_point now = Clock::now());
    void recordFailure(const std::string &address, Clock::time_point now = Clock::now());
    void clear();

private:
    struct Window
    {
        Clock::time_point start;
        int failures = 0;
    };
    void prune(Clock::time_point now);

    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_windows;
};
