#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

// The server's TLS settings: TLS 1.2 only, no client certificates.
class TlsContext
{
public:
    // certFile holds the PEM certificate (chain), keyFile the PEM private key, opened with
    // keyPassword through OpenSSL's password request. Throws std::runtime_error with a one-line
    // reason when a file is missing or unreadable, the password is wrong or key and certificate
    // do not match.
    static std::unique_ptr<boost::asio::ssl::context>
    create(const std::string &certFile, const std::string &keyFile, const std::string &keyPassword);
};
