#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

// One event pushed to the webhook targets: a unique id, a type, the time it was raised and its
// data. The body a target receives is {"id", "tipo", "hora", "dados"}.
struct WebhookEvent
{
    std::string id;            // UUID without braces
    std::string tipo;          // one of WebhookEvent::types()
    std::string hora;          // ISO 8601 UTC with milliseconds
    std::int64_t criadoMs = 0; // Unix milliseconds of hora
    std::string dados;         // JSON text

    static WebhookEvent make(const std::string &tipo, const nlohmann::json &dados);
    std::string body() const;

    // The event types a target can choose from, in the order the README lists them.
    static const QStringList &types();
    static bool isType(const QString &tipo);
};

// Current wall-clock time in Unix milliseconds (persisted times use the wall clock).
std::int64_t webhookNowMs();
