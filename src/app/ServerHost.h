#pragma once

#include <QString>

// What the application shell needs of the HTTP(S) server host; the REST layer implements it.
struct ServerHostSettings
{
    int port = 2023;
    bool useSsl = false;
    QString certFile;
    QString keyFile;
    QString keyPassword;
    // An IPv4 or IPv6 literal; "0.0.0.0" listens on every local IPv4 address.
    QString address = QStringLiteral("0.0.0.0");
};

class ServerHost
{
public:
    virtual ~ServerHost() = default;
    // Starts listening; throws std::runtime_error with a one-line reason when it cannot
    // (port in use, an address that is no IP literal, SSL on with a value missing, bad certificate
    // or key password). A failed start leaves the host inactive.
    virtual void start(const ServerHostSettings &settings) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Whether the running server speaks TLS.
    virtual bool isSecure() const = 0;
    virtual int port() const = 0;
};
