#pragma once

#include "support/HttpTestClient.h"

#include <QString>

#include <functional>
#include <string>

class PageSimulator;

// REST calls to a gateway program on 127.0.0.1 (the demo, the process tests): a token from GetToken
// with the shipped login, and the WhatsApp login through wautentication and the phone's scan.
class GatewayClient
{
public:
    static inline const std::string kUser = "mvffg";
    static inline const std::string kPassword = "Mwp1406937";

    explicit GatewayClient(int port) : m_port(port) {}

    // A fresh token; throws std::runtime_error with the reply when there is none.
    std::string token() const;
    // One event with that token.
    HttpTestClient::Response call(const std::string &method, const std::string &target,
                                  const std::string &token) const;
    // GetToken, wautentication, the phone scans the code the page shows, then wqrcode until it
    // says the account is logged in. False with the reason on failure, or as soon as
    // cancelled() holds.
    bool logIn(
        PageSimulator &sim, QString *error,
        const std::function<bool()> &cancelled = [] { return false; }) const;

private:
    int m_port;
};
