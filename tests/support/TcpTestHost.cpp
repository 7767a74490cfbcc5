/*
 * Opens and closes a real listening socket in place of the gateway's server. A start replaces the
 * running listener, and the state queries derive from whether a listener exists.
 */
#include "support/TcpTestHost.h"

#include <stdexcept>

void TcpTestHost::start(const ServerHostSettings &settings)
{
    // Counted before anything can throw, so failed starts are included.
    ++starts;
    // The old listener must go first, or a restart on the same port would find it taken. If
    // listen() then fails, the host stays inactive.
    stop();
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(settings.port)))
        throw std::runtime_error("cannot listen on port " + std::to_string(settings.port) + ": " +
                                 server->errorString().toStdString());
    m_server = std::move(server);
    m_secure = settings.useSsl && !settings.certFile.isEmpty() && !settings.keyFile.isEmpty() &&
               !settings.keyPassword.isEmpty();
}

void TcpTestHost::stop()
{
    m_server.reset();
}

bool TcpTestHost::isActive() const
{
    return m_server && m_server->isListening();
}

int TcpTestHost::port() const
{
    // Asks the socket, so a start with port 0 reports the port the system picked.
    return isActive() ? m_server->serverPort() : 0;
}
