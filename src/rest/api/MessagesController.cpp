#include "rest/api/MessagesController.h"

#include "rest/api/Destination.h"
#include "rest/api/MethodCheck.h"
#include "rest/api/Router.h"
#include "rest/api/WhatsappLink.h"
#include "rest/http/ApiError.h"
#include "rest/http/ErrosRest.h"
#include "util/EngineError.h"
#include "util/Helpers.h"
#include "util/ServiceMetrics.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

// ASCII blanks trimmed from a number's text.
std::string trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

QString qs(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An ASCII letter, digit or sign: never trimmed.
bool visible(char c)
{
    return c > ' ' && c < 0x7f;
}

// Blank as the engine trims (IsBlankText): what the engine would refuse as nothing to send.
// Most texts are answered by their first byte.
bool blank(const std::string &utf8)
{
    return std::none_of(utf8.begin(), utf8.end(), visible) && IsBlankText(qs(utf8));
}

// Trimmed as the engine trims (TrimBlanksAndControls); a text that starts and ends visibly is
// taken as it is.
std::string engineTrimmed(const std::string &utf8)
{
    if (!utf8.empty() && visible(utf8.front()) && visible(utf8.back()))
        return utf8;
    return TrimBlanksAndControls(qs(utf8)).toStdString();
}

// A whole decimal integer (an optional sign, digits, nothing else), or nullopt.
std::optional<long long> integerOf(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A form parameter read as an integer: absent gives the default, text that is not an integer 0.
long long formInteger(const RestRequest &request, const char *name, long long absent,
                      const char *refusal)
{
    const RestParam *p = request.param(name);
    if (!p)
        return absent;
    const long long value = integerOf(trimmed(p->value)).value_or(0);
    if (value < 1)
        throw ApiError(400, refusal);
    return value;
}

void processed(RestResponse &response)
{
    // The same text for every send taken: made once.
    static const std::string body = EnvelopeConteudo(200, MensagemJson("Mensagem processada"));
    response.statusCode = 200;
    response.body = body;
}

// A member's text: a string's content, a number's digits, the JSON text of anything else.
std::optional<std::string> memberText(const nlohmann::json &body, const char *name)
{
    const auto it = body.find(name);
    if (it == body.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_null())
        return std::string();
    return it->dump();
}

// A JSON member read as an integer; one that is no integer is refused (the send texts).
long long jsonInteger(const nlohmann::json &body, const char *name, long long absent,
                      const char *refusal)
{
    const auto text = memberText(body, name);
    if (!text)
        return absent;
    const auto value = integerOf(trimmed(*text));
    if (!value)
        throw ApiError(400, refusal);
    return *value;
}

// A country calling code, refused unless it has one to three digits.
long long checkedDdi(long long ddi)
{
    if (!Destination::validDdi(ddi))
        throw ApiError(400, "ddi inválido");
    return ddi;
}

// The chat id for a recipient, or the event's refusal (never an error of the server: a bad
// destination is the client's and is not logged).
QString chatIdOr(long long ddi, std::string_view recipient, long long kind, const ApiError &refusal)
{
    const auto chat = Destination::chatId(ddi, recipient, kind);
    if (!chat)
        throw refusal;
    return qs(*chat);
}

// sendBase64's "destinatario": a string's content or a whole number's digits. A fraction, a
// negative number, one too large for an integer (parsed as a double, its digits already lost)
// or any other JSON value is no destination.
std::optional<std::string> recipientText(const nlohmann::json &body, const ApiError &refusal)
{
    const auto it = body.find("destinatario");
    if (it == body.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_null())
        return std::string();
    if (it->is_number_unsigned())
        return it->dump();
    throw refusal;
}

// Runs an event and counts the send it refuses by reason; the refusal goes on to the router.
// A method the event does not take (405) is no send and is not counted.
void countingRefusals(const std::function<void()> &event)
{
    try {
        event();
    } catch (const ApiError &error) {
        if (error.status() == 403)
            ServiceMetrics::instance().sendRefused(SendRefusal::NotLoggedIn);
        else if (error.status() >= 400 && error.status() < 500 && error.status() != 405)
            ServiceMetrics::instance().sendRefused(SendRefusal::BadParameters);
        else if (error.status() >= 500)
            ServiceMetrics::instance().sendRefused(SendRefusal::ServerError);
        throw;
    } catch (const EngineError &) {
        throw; // the engine counted its own refusal
    } catch (...) {
        ServiceMetrics::instance().sendRefused(SendRefusal::ServerError);
        throw;
    }
}

} // namespace

MessagesController::MessagesController(std::shared_ptr<WhatsappLink> link,
                                       AttachmentStore attachments)
    : m_link(std::move(link)), m_attachments(std::move(attachments))
{
}

// Answered rather than thrown: without a login every send ends here, and unwinding through
// the handler costs more than the rest of the request. Counted here, as countingRefusals
// would have.
void MessagesController::refuseNotLoggedIn(RestResponse &response) const
{
    ServiceMetrics::instance().sendRefused(SendRefusal::NotLoggedIn);
    const int port = m_link->portaServidor();
    thread_local std::pair<int, RestResponse> last{-1, {}};
    if (last.first != port)
        last = {port, Router::refusal(ApiError(
                          403, "Autenticação com o whatsapp não foi feita, faça a autenticação "
                               "para que possa enviar mensagens: http://127.0.0.1:" +
                                   std::to_string(port)))};
    response = last.second;
}

void MessagesController::send(const RestRequest &request, RestResponse &response) const
{
    countingRefusals([&] { sendEvent(request, response); });
}

void MessagesController::sendBase64(const RestRequest &request, RestResponse &response) const
{
    countingRefusals([&] { sendBase64Event(request, response); });
}

void MessagesController::sendEvent(const RestRequest &request, RestResponse &response) const
{
    if (!acceptsOnly(request, TRequestType::rtPost))
        return;
    const long long kind =
        formInteger(request, "tipo_destinatario", 1, "tipo_destinatario inválido");
    const long long ddi = checkedDdi(formInteger(request, "ddi", 55, "ddi inválido"));
    const RestParam *to = request.param("destinatario");
    if (!to)
        throw ApiError(400, "Destinatario não informado");
    static const ApiError invalid(400, "Destinatario inválido");
    if (blank(to->value))
        throw invalid;
    const QString chat = chatIdOr(ddi, engineTrimmed(to->value), kind, invalid);
    const RestParam *mensagem = request.param("mensagem");
    const RestParam *arquivo = request.param("arquivo");
    if (mensagem && blank(mensagem->value))
        throw ApiError(400, "mensagem não pode ser vazia se informada");
    if (!mensagem && !arquivo)
        throw ApiError(400, "Precisa informar ou uma mensagem ou um arquivo para ser enviado ao "
                            "destinatário");
    // The text exactly as the client sent it (UTF-8).
    const QString message = mensagem ? qs(mensagem->value) : QString();

    fs::path stored;
    if (arquivo)
        stored = m_attachments.store(*arquivo);
    if (!m_link->auth()) {
        if (!stored.empty())
            m_attachments.scheduleDeletion(stored);
        return refuseNotLoggedIn(response);
    }
    if (stored.empty()) {
        m_link->send(chat, message);
        return processed(response);
    }
    std::error_code error;
    if (!fs::is_regular_file(stored, error))
        throw ApiError(400, "Arquivo informado, não encontrado");
    m_link->sendFile(chat, stored, message);
    m_attachments.scheduleDeletion(stored);
    processed(response);
}

void MessagesController::sendBase64Event(const RestRequest &request, RestResponse &response) const
{
    if (!acceptsOnly(request, TRequestType::rtPost))
        return;
    if (request.body().empty())
        throw ApiError(400, "body não informado!");
    const auto body = nlohmann::json::parse(request.body(), nullptr, false);
    // Not JSON, an empty object, or JSON that is no object at all.
    if (body.is_discarded() || !body.is_object() || body.empty())
        throw ApiError(400, "body informado não é válido");
    const long long kind = jsonInteger(body, "tipo_destinatario", 1, "tipo_destinatario inválido");
    const long long ddi = checkedDdi(jsonInteger(body, "ddi", 55, "ddi inválido"));
    static const ApiError invalid(400, "Destinatário inválido", ApiError::Envelope::Content);
    const auto recipient = recipientText(body, invalid);
    if (!recipient)
        throw ApiError(400, "Destinatário não informado", ApiError::Envelope::Content);
    if (blank(*recipient))
        throw invalid;
    // Trimmed as send trims: surrounding blanks are no part of a chat id.
    const QString chat = chatIdOr(ddi, engineTrimmed(*recipient), kind, invalid);
    // A blank text or file content is none: the engine would refuse it after a 200.
    const std::string messageText = memberText(body, "mensagem").value_or("");
    const std::string base64Text = memberText(body, "base64").value_or("");
    const QString message = blank(messageText) ? QString() : qs(messageText);
    const QString base64 = blank(base64Text) ? QString() : qs(base64Text);
    if (!m_link->auth())
        return refuseNotLoggedIn(response);
    if (!base64.isEmpty())
        m_link->sendBase64(base64, chat, QStringLiteral("arquivo"), message);
    else if (!message.isEmpty())
        m_link->send(chat, message); // a text without a file is sent as a plain message
    else
        throw ApiError(400, "Nenhuma mensagem informada");
    processed(response);
}
