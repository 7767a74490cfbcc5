#include "rest/api/PairingCodeAnswer.h"

#include "rest/api/PairingCodeTexts.h"
#include "rest/http/ApiError.h"
#include "rest/http/ErrosRest.h"

#include <optional>
#include <string>

namespace PairingCodeAnswer {

namespace {

// The state's hint, as wautentication answers it; false when a code may be had.
bool hint(RestResponse &response, TStatusType state)
{
    const std::optional<std::string> text = PairingCodeTexts::notReady(state);
    if (text && !text->empty()) {
        response.statusCode = 200;
        response.body = EnvelopeConteudo(200, MensagemJson(*text));
    }
    return text.has_value();
}

} // namespace

void answer(const RestRequest &request, RestResponse &response, const Engine &engine)
{
    using Outcome = PairingCodeResult::Outcome;
    response.statusCode = 200;
    const RestParam *numero = request.param("numero");
    const QString value = numero ? QString::fromStdString(numero->value).trimmed() : QString();
    if (value.isEmpty())
        throw ApiError(400, PairingCodeTexts::kNumeroAusente);
    const std::optional<QString> digits = PairingCodeTexts::digitsOf(value);
    if (!digits)
        throw ApiError(400, PairingCodeTexts::kNumeroInvalido);
    if (hint(response, engine.status()))
        return;
    const PairingCodeResult result = engine.request(*digits);
    switch (result.outcome) {
    case Outcome::Code:
        response.body = EnvelopeConteudo(
            200, "{\"pairingCode\":\"" + JsonEscape(result.code.toStdString()) +
                     "\", \"message\":\"" + JsonEscape(PairingCodeTexts::kComoUsar) + "\"}");
        return;
    case Outcome::Refused:
        throw ApiError(503, PairingCodeTexts::kRecusado + result.reason.toStdString());
    case Outcome::TimedOut:
        throw ApiError(505, PairingCodeTexts::kSemResposta);
    case Outcome::Busy: // the same status: waiting for the turn is part of the bound
        throw ApiError(505, PairingCodeTexts::kOutroPedido);
    case Outcome::Unavailable:
        if (!hint(response, result.state))
            throw ApiError(503, PairingCodeTexts::unavailable(result.state));
        return;
    }
}

} // namespace PairingCodeAnswer
