#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

// The server's TLS settings: TLS 1.2 only, ECDHE with AEAD suites only, no client
// certificates.
class TlsContext
{
public:
    static constexpr const char *kCipherList =
        "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
        "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
        "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256";
    static constexpr const char *kGroups = "X25519:P-256";

    // certFile holds the PEM certificate (chain), keyFile the PEM private key, opened with
    // keyPassword through OpenSSL's password request. Throws std::runtime_error with a one-line
    // reason when a file is missing or unreadable, the password is wrong or key and certificate
    // do not match.
    static std::unique_ptr<boost::asio::ssl::context>
    create(const std::string &certFile, const std::string &keyFile, const std::string &keyPassword);
};
