#pragma once

#include "webhook/WebhookTarget.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The webhook settings in "Config.ini": one section per target ("Configuracao Webhook", then
// "Configuracao Webhook 2", 3, ... until the first missing one) with "URL", "Eventos",
// "Segredo" and "TempoLimite"; the first section also holds the limits shared by all targets.
struct WebhookSettings
{
    static inline const QString kSection = QStringLiteral("Configuracao Webhook");

    std::vector<WebhookTarget> targets;              // the usable ones, in section order
    QStringList refusals;                            // one clear line per target that was refused
    std::int64_t idadeMaximaMs = 24LL * 3600 * 1000; // "IdadeMaximaHoras", default 24
    int historicoDias = 7;                           // "HistoricoDias"
    int historicoMaximo = 10000;                     // "HistoricoMaximo" (messages kept)

    // Reads the sections; generates the missing secrets and protects plain ones (a save of
    // the file). Never throws: a target that cannot be used lands in refusals.
    static WebhookSettings load();

    // "" when the address can be used; otherwise why not. https anywhere, http only to a
    // loopback host.
    static QString checkUrl(const QString &url);
    static QString sectionName(int index); // 1 -> kSection, 2 -> kSection + " 2", ...
};
