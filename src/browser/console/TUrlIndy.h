#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

// The small HTTPS client that fetches the page script. Only https addresses are fetched, over
// TLS 1.2 or later with the server's certificate checked against the system's trusted roots;
// redirects are followed (a bounded number, never from https to http). The call blocks while
// keeping the UI event loop serviced and ends after TimeOut seconds at the latest.
class TUrlIndy
{
public:
    // Fetches Purl into ReturnUrl; answers whether the body is not empty. A failed or refused
    // fetch leaves ReturnUrl empty and, when ShowException is true, is shown to the user.
    bool GetUrl(const QString &Purl);
    const QByteArray &ReturnUrl() const { return m_returnUrl; }
    // Why the last GetUrl failed; empty after a success.
    QString lastError() const { return m_lastError; }

    int TimeOut = 10; // seconds
    bool ShowException = true;
    QString Accept = QStringLiteral("text/html, */*");

    static const QString kUserAgent;
    static constexpr int kMaxRedirects = 5;
    // A body larger than this is no page script; the fetch is dropped.
    static constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;

    // Tests trust their own certificate authority on top of the system's roots.
    static void setExtraCaCertificatesForTesting(const QList<QSslCertificate> &certificates);

private:
    QString fetch(const QString &url); // the error text, empty on success
    void showError() const;

    QByteArray m_returnUrl;
    QString m_lastError;
    bool m_sslMissing = false; // no TLS backend: the user is told what to install
};
