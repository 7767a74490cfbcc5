/*
 * Logs a gateway program in over HTTP for tests. A token fetched with the fixed login goes into
 * the later calls as a bearer header. logIn deals with two peers in turn: it asks the gateway to
 * start, waits on the page simulator until a code can be scanned, then polls the gateway until its
 * answer confirms the login. Exceptions thrown on the way end up as text in logIn's error.
 */
#include "support/GatewayClient.h"

#include "support/PageSimulator.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <stdexcept>

namespace {
constexpr int kLoginMs = 120000; // a loaded 2-core machine starts Chromium slowly
}

std::string GatewayClient::token() const
{
    const auto reply = HttpTestClient::fetch(m_port, "POST", "/GetToken",
                                             "usuario=" + kUser + "&senha=" + kPassword,
                                             "Content-Type: application/x-www-form-urlencoded\r\n");
    // A body that is not JSON gives an empty object and so an empty token, which the check below
    // turns into the exception.
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body())).object();
    const std::string token = o.value("token").toString().toStdString();
    if (reply.result_int() != 200 || token.empty())
        throw std::runtime_error("GetToken answered " + std::to_string(reply.result_int()) + ": " +
                                 reply.body());
    return token;
}

HttpTestClient::Response GatewayClient::call(const std::string &method, const std::string &target,
                                             const std::string &token) const
{
    return HttpTestClient::fetch(m_port, method, target, {},
                                 "Authorization: Bearer " + token + "\r\n");
}

bool GatewayClient::logIn(PageSimulator &sim, QString *error,
                          const std::function<bool()> &cancelled) const
{
    try {
        const std::string bearer = token();
        const auto start = call("POST", "/wautentication", bearer);
        if (start.result_int() != 200) {
            *error = "wautentication answered " + QString::fromStdString(start.body());
            return false;
        }
        // scan() is itself the condition, so it is retried until a code is shown. A cancel also
        // ends the wait with true, hence the second check of cancelled().
        if (!sim.waitFor([&] { return cancelled() || sim.scan(); }, kLoginMs) || cancelled()) {
            *error = cancelled() ? QStringLiteral("cancelled")
                                 : QStringLiteral("the page showed no QR code to scan");
            return false;
        }
        // A fresh limit: up to 120 s to get a code, then up to another 120 s for the gateway to
        // confirm.
        QDeadlineTimer deadline(kLoginMs);
        std::string state;
        while (!deadline.hasExpired() && !cancelled()) {
            state = call("GET", "/wqrcode", bearer).body();
            if (state.find("WhatsApp Autenticado") != std::string::npos)
                return true;
            QThread::msleep(200);
        }
        *error = "not logged in after the scan: " + QString::fromStdString(state);
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
    }
    return false;
}
