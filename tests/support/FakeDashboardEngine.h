#pragma once

#include "rest/api/DashboardEngine.h"
#include "util/UiThread.h"

#include <QCoreApplication>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The main window as the dashboard sees it: a settable state and QR code, and a record of the
// operations the pages ran and whether each ran on the UI thread.
class FakeDashboardEngine : public DashboardEngine
{
public:
    struct Call
    {
        std::string name;
        bool onUiThread;
    };

    std::atomic<TStatusType> status{Server_Disconnected};
    std::atomic<bool> disconnectThrows{false};

    TStatusType Status() const override { return status; }
    QStringList qrcodeAut() const override
    {
        std::lock_guard lock(m_mutex);
        return m_qrcode;
    }
    void setQrcode(QStringList lines)
    {
        std::lock_guard lock(m_mutex);
        m_qrcode = std::move(lines);
    }

    void AutenticarWhatsapp() override { record("AutenticarWhatsapp"); }
    void Logtout() override { record("Logtout"); }
    void Disconnect() override
    {
        record("Disconnect");
        if (disconnectThrows)
            throw std::runtime_error("Aguarde o encerramento da aplicação");
    }

    // The pairing-code request: recorded (with the number), then answered by pairingAnswer
    // when set, else by pairingResult.
    PairingCodeResult SolicitarCodigoPareamento(const QString &digits) override
    {
        record(("SolicitarCodigoPareamento " + digits.toStdString()).c_str());
        std::function<PairingCodeResult(const QString &)> answer;
        {
            std::lock_guard lock(m_mutex);
            answer = pairingAnswer;
            if (!answer)
                return pairingResult;
        }
        return answer(digits);
    }
    void setPairing(PairingCodeResult result)
    {
        std::lock_guard lock(m_mutex);
        pairingResult = std::move(result);
    }
    void setPairingAnswer(std::function<PairingCodeResult(const QString &)> answer)
    {
        std::lock_guard lock(m_mutex);
        pairingAnswer = std::move(answer);
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> callNames() const
    {
        std::vector<std::string> names;
        for (const Call &call : calls())
            names.push_back(call.name);
        return names;
    }

private:
    void record(const char *name)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({name, UiThread::isCurrent()});
    }

    mutable std::mutex m_mutex;
    PairingCodeResult pairingResult{.outcome = PairingCodeResult::Outcome::Code,
                                    .code = QStringLiteral("ABCD1234")};
    std::function<PairingCodeResult(const QString &)> pairingAnswer;
    QStringList m_qrcode;
    std::vector<Call> m_calls;
};

// Runs fn on a request thread while this (the UI) thread serves hand-overs, as in the program.
template <typename Fn> auto onRequestThread(Fn fn)
{
    decltype(fn()) result{};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = fn();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    return result;
}
