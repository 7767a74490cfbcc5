#include "browser/console/TUrlIndy.h"

#include "util/TEngineTexts.h"
#include "util/UserPrompt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <memory>

const QString TUrlIndy::kUserAgent = QStringLiteral("Mozilla/5.0 (compatible; Test)");

namespace {
QMutex g_caMutex;
QList<QSslCertificate> g_extraCa;

QSslConfiguration tlsConfiguration()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QMutexLocker lock(&g_caMutex);
    if (!g_extraCa.isEmpty())
        tls.addCaCertificates(g_extraCa);
    return tls;
}

QNetworkRequest scriptRequest(const QUrl &url, const QString &accept)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", TUrlIndy::kUserAgent.toLatin1());
    request.setRawHeader("Accept", accept.toLatin1());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(TUrlIndy::kMaxRedirects);
    request.setSslConfiguration(tlsConfiguration());
    return request;
}
} // namespace

void TUrlIndy::setExtraCaCertificatesForTesting(const QList<QSslCertificate> &certificates)
{
    QMutexLocker lock(&g_caMutex);
    g_extraCa = certificates;
}

bool TUrlIndy::GetUrl(const QString &Purl)
{
    m_returnUrl.clear();
    m_sslMissing = false;
    m_lastError = fetch(Purl.trimmed());
    if (!m_lastError.isEmpty()) {
        // A partial body is no script.
        m_returnUrl.clear();
        if (ShowException)
            showError();
    }
    return !m_returnUrl.isEmpty();
}

QString TUrlIndy::fetch(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("Endereço inválido: %1").arg(address);
    // The script runs inside the logged-in WhatsApp page: it never travels in clear.
    if (url.scheme().compare("https", Qt::CaseInsensitive) != 0)
        return QStringLiteral("Endereço recusado, somente HTTPS é aceito: %1").arg(address);
    if (!QSslSocket::supportsSsl()) {
        m_sslMissing = true;
        return QStringLiteral("Could not load SSL library");
    }

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(scriptRequest(url, Accept)));
    QString error;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&] {
        error = QStringLiteral("Tempo esgotado após %1 s").arg(qMax(1, TimeOut));
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        m_returnUrl += reply->readAll();
        if (m_returnUrl.size() > kMaxBodyBytes && error.isEmpty()) {
            error = QStringLiteral("Resposta maior que %1 bytes").arg(kMaxBodyBytes);
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(qMax(1, TimeOut) * 1000);
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    if (error.isEmpty())
        m_returnUrl += reply->readAll();
    return error;
}

void TUrlIndy::showError() const
{
    const QString title = QCoreApplication::applicationName();
    if (m_sslMissing)
        UserPrompt::instance().message(UserPrompt::Kind::Error, title,
                                       EngineText(TXT_SSL_LIBRARIES_MISSING));
    else
        UserPrompt::instance().message(UserPrompt::Kind::Warning, title,
                                       QStringLiteral("Erro HTTP GET (js.abr) ") + m_lastError);
}
