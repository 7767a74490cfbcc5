#include "rest/api/WebhookController.h"

#include "rest/api/Router.h"
#include "rest/http/ApiError.h"
#include "rest/http/ErrosRest.h"
#include "webhook/WebhookService.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace {

void requireMethod(const RestRequest &request, TRequestType method)
{
    if (request.method() != method)
        throw ApiError(405, "Método não permitido");
}

// A non-negative integer parameter; absent gives fallback, anything else is refused.
std::int64_t numberParam(const RestRequest &request, const char *name, std::int64_t fallback)
{
    const RestParam *param = request.param(name);
    if (!param || param->value.empty())
        return fallback;
    std::int64_t value = 0;
    const auto &text = param->value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        throw ApiError(400, std::string("Parâmetro inválido: ") + name);
    return value;
}

int limitParam(const RestRequest &request)
{
    const std::int64_t limit = numberParam(request, "limite", WebhookController::kDefaultLimit);
    return int(std::clamp<std::int64_t>(limit, 1, WebhookController::kMaxLimit));
}

std::string textParam(const RestRequest &request, const char *name)
{
    const RestParam *param = request.param(name);
    return param ? param->value : std::string();
}

void answer(RestResponse &response, const nlohmann::json &content)
{
    response.statusCode = 200;
    response.body = EnvelopeConteudo(
        200, content.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

nlohmann::json parsedOrText(const std::string &dados)
{
    nlohmann::json value = nlohmann::json::parse(dados, nullptr, false);
    return value.is_discarded() ? nlohmann::json(dados) : value;
}

} // namespace

void WebhookController::registerRoutes(Router &router)
{
    RouteOptions options{.needsToken = true};
    options.preflight = RouteOptions::refusedPreflight("Método não permitido");
    router.addRoute(
        "/webhook/falhas", [this](const auto &q, auto &r) { falhas(q, r); }, options);
    router.addRoute(
        "/webhook/reenviar", [this](const auto &q, auto &r) { reenviar(q, r); }, options);
    router.addRoute(
        "/webhook/mensagens", [this](const auto &q, auto &r) { mensagens(q, r); }, options);
}

void WebhookController::falhas(const RestRequest &request, RestResponse &response)
{
    requireMethod(request, TRequestType::rtGet);
    const std::int64_t after = numberParam(request, "desde", 0);
    nlohmann::json list = nlohmann::json::array();
    std::int64_t next = after;
    for (const WebhookStore::Failure &f : m_service.store().failures(after, limitParam(request))) {
        list.push_back({{"alvo", f.alvo.toStdString()},
                        {"id", f.event.id},
                        {"tipo", f.event.tipo},
                        {"hora", f.event.hora},
                        {"tentativas", f.tentativas},
                        {"erro", f.erro},
                        {"dados", parsedOrText(f.event.dados)}});
        next = f.seq;
    }
    answer(response, {{"falhas", list}, {"proximo", next}});
}

void WebhookController::reenviar(const RestRequest &request, RestResponse &response)
{
    requireMethod(request, TRequestType::rtPost);
    const int count = m_service.resend(QString::fromStdString(textParam(request, "alvo")),
                                       textParam(request, "id"));
    answer(response, {{"reenviados", count}});
}

void WebhookController::mensagens(const RestRequest &request, RestResponse &response)
{
    requireMethod(request, TRequestType::rtGet);
    const std::int64_t after = numberParam(request, "desde", 0);
    nlohmann::json list = nlohmann::json::array();
    std::int64_t next = after;
    for (const WebhookStore::HistoryItem &m :
         m_service.store().history(after, limitParam(request))) {
        list.push_back({{"cursor", m.cursor},
                        {"id", m.eventoId},
                        {"hora", m.hora},
                        {"chat", m.chat},
                        {"dados", parsedOrText(m.dados)}});
        next = m.cursor;
    }
    answer(response, {{"mensagens", list}, {"proximo", next}});
}
