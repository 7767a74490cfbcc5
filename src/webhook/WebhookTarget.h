#pragma once

#include <QString>
#include <QStringList>
#include <string>

// One client endpoint, read from its own settings section.
struct WebhookTarget
{
    QString section; // "Configuracao Webhook", "Configuracao Webhook 2", ...: the queue's key
    std::string url;
    QStringList eventos; // empty: every type
    std::string segredo; // the plain secret, in memory only
    int tempoLimiteMs = 10000;

    bool wants(const QString &tipo) const { return eventos.isEmpty() || eventos.contains(tipo); }
};
