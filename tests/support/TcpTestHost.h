#pragma once

#include "app/ServerHost.h"

#include <QTcpServer>
#include <memory>

// A server host that really listens (plain TCP, no HTTP) so the shell's start/stop logic can be
// tested without the REST layer. "SSL" is taken as on when useSsl and all three values are set.
class TcpTestHost : public ServerHost
{
public:
    void start(const ServerHostSettings &settings) override;
    void stop() override;
    bool isActive() const override;
    bool isSecure() const override { return isActive() && m_secure; }
    int port() const override;

    int starts = 0; // how often start was called

private:
    std::unique_ptr<QTcpServer> m_server;
    bool m_secure = false;
};
