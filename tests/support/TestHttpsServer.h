#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslServer>
#include <QString>

class QSslSocket;

// A small HTTPS server on 127.0.0.1 for client tests, running on the thread that creates it
// (a client that waits in a nested event loop on that thread is served). It presents either
// the localhost certificate signed by the test CA (tests/data/tls/ca.crt) or a self-signed
// certificate nobody trusts. Each connection gets one answer and is closed.
class TestHttpsServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray location;    // sent as Location when not empty
        bool hang = false;      // read the request, never answer
        qint64 streamBytes = 0; // send this many filler bytes as the body, chunk by chunk
        bool cutShort = false;  // announce the whole body, send its first half, close
    };

    enum class Certificate { Trusted, Untrusted };
    explicit TestHttpsServer(Certificate certificate = Certificate::Trusted);
    ~TestHttpsServer() override;

    QString url(const QString &path) const; // https://localhost:<port><path>
    void answer(const QString &path, const Answer &answer);
    int hits(const QString &path) const { return m_hits.value(path); }
    // Request heads in arrival order.
    const QList<QByteArray> &requests() const { return m_requests; }

    static QList<QSslCertificate> testCa();

private:
    void serve(QSslSocket *socket);
    void respond(QSslSocket *socket, const QByteArray &head);

    QSslServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_hits;
    QList<QByteArray> m_requests;
};
