/*
 * Binds loopback port 0, so the system picks a free port; returns 0 on failure.
 */
#include "support/FreePort.h"

#include <QHostAddress>
#include <QTcpServer>

int freeTcpPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
