#include "webhook/WebhookEvent.h"

#include <QDateTime>
#include <QUuid>
#include <chrono>

std::int64_t webhookNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

WebhookEvent WebhookEvent::make(const std::string &tipo, const nlohmann::json &dados)
{
    WebhookEvent e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    e.tipo = tipo;
    e.criadoMs = webhookNowMs();
    // Derived from criadoMs, not from a second clock reading, so both name the same instant.
    e.hora = QDateTime::fromMSecsSinceEpoch(e.criadoMs, Qt::UTC)
                 .toString(Qt::ISODateWithMs)
                 .toStdString();
    // Invalid UTF-8 from the page must not make the event unstorable.
    e.dados = dados.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return e;
}

std::string WebhookEvent::body() const
{
    // dados is stored as text already: splice it in rather than parse it again.
    nlohmann::json head = {{"id", id}, {"tipo", tipo}, {"hora", hora}};
    std::string out = head.dump();
    // Dropping the closing brace leaves the object open for one more member; the brace is put back
    // at the end. An empty dados becomes null, which keeps the text valid JSON.
    out.pop_back();
    out += ",\"dados\":";
    out += dados.empty() ? std::string("null") : dados;
    out += '}';
    return out;
}

const QStringList &WebhookEvent::types()
{
    static const QStringList list = {"estado",   "qrcode",  "conectado", "desconectado",
                                     "mensagem", "chamada", "erro",      "pareamento"};
    return list;
}

bool WebhookEvent::isType(const QString &tipo)
{
    return types().contains(tipo);
}
