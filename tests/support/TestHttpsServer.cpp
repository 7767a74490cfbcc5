#include "support/TestHttpsServer.h"

#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <memory>
#include <stdexcept>

namespace {
QByteArray readTls(const QString &name)
{
    QFile f(QStringLiteral(RZ_TEST_DATA "/tls/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing TLS test file " + name.toStdString());
    return f.readAll();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}
} // namespace

TestHttpsServer::TestHttpsServer(Certificate certificate)
{
    // Picks the file pair; both private keys are opened with the same password file.
    const QString name = certificate == Certificate::Trusted ? "server" : "untrusted";
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readTls(name + ".crt")));
    tls.setPrivateKey(QSslKey(readTls(name + ".key"), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey,
                              readTls("key-password.txt")));
    // QSslKey does not throw on a wrong password or format but stays null, so this is where such a
    // failure shows.
    if (tls.privateKey().isNull())
        throw std::runtime_error("cannot read the TLS test key");
    m_server.setSslConfiguration(tls);
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections())
            serve(static_cast<QSslSocket *>(m_server.nextPendingConnection()));
    });
    // Port 0 lets the system choose a free port, which url() reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen: " + m_server.errorString().toStdString());
}

TestHttpsServer::~TestHttpsServer() = default;

QList<QSslCertificate> TestHttpsServer::testCa()
{
    return QSslCertificate::fromData(readTls("ca.crt"));
}

QString TestHttpsServer::url(const QString &path) const
{
    // The path is filled in last, so a percent sequence in it, such as %20, is not taken for a
    // placeholder.
    return QStringLiteral("https://localhost:%1%2").arg(m_server.serverPort()).arg(path);
}

void TestHttpsServer::answer(const QString &path, const Answer &answer)
{
    m_answers.insert(path, answer);
}

void TestHttpsServer::serve(QSslSocket *socket)
{
    // The socket is deleted on disconnect, or with this server at the latest.
    socket->setParent(this);
    // Shared with the lambda because the head may arrive in several pieces, long after serve() has
    // returned.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        if (buffer->contains("\r\n\r\n"))
            return; // already answered
        *buffer += socket->readAll();
        // The blank line ends the head. A request body is not waited for, and the recorded head
        // lacks the blank line.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end >= 0)
            respond(socket, buffer->left(end));
    });
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

void TestHttpsServer::respond(QSslSocket *socket, const QByteArray &head)
{
    m_requests << head;
    const QString path = QString::fromLatin1(head.split(' ').value(1));
    m_hits[path] += 1;
    const Answer a = m_answers.value(path, Answer{404, "not found"});
    if (a.hang)
        return;
    const qint64 length = a.streamBytes > 0 ? a.streamBytes : a.body.size();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonPhrase(a.status) +
                     "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(length) + "\r\n";
    if (!a.location.isEmpty())
        out += "Location: " + a.location + "\r\n";
    socket->write(out + "\r\n" + (a.cutShort ? a.body.left(a.body.size() / 2) : a.body));
    if (a.streamBytes <= 0) {
        socket->disconnectFromHost();
        return;
    }
    // Large bodies go out as the client reads them, so nothing large sits in memory.
    auto left = std::make_shared<qint64>(a.streamBytes);
    const auto more = [socket, left] {
        if (*left <= 0 || socket->encryptedBytesToWrite() + socket->bytesToWrite() > 1 << 20)
            return;
        const qint64 n = qMin<qint64>(*left, 256 * 1024);
        *left -= n;
        socket->write(QByteArray(n, 'x'));
        if (*left <= 0)
            socket->disconnectFromHost();
    };
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
    more();
}
