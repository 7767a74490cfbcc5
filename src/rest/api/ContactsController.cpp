#include "rest/api/ContactsController.h"

#include "rest/api/MethodCheck.h"
#include "rest/api/StatusTexts.h"
#include "rest/api/WhatsappLink.h"
#include "rest/http/ErrosRest.h"

#include <QStringList>

namespace {

// What the contact events answer in a state: whether it starts a contact-list fetch, and the
// hint after the state text.
struct StateReply
{
    bool fetch;
    const char *hint;
};

const char *const kPreparando =
    ", Servidor esta preparando sua lista de contatos, use o evento: 'listacontatos', para obter "
    "a lista de contatos gerada.";
const char *const kAguarde = ", aguarde o processo ser concluído para que possa usar este recurso";
const char *const kAguardeLogin = ", aguarde o processo ser concluído, use o recusro "
                                  "'wautentication' para iniciar o processo de autenticação do "
                                  "whatsapp";
const char *const kLogin =
    ", use o recusro 'wautentication' para iniciar o processo de autenticação do whatsapp";

StateReply replyFor(TStatusType state)
{
    switch (state) {
    case Inject_Initialized:
    case Server_Connected:
    case Server_ConnectedDown:
    case Server_Connecting:
    case Server_ConnectingNoPhone:
        return {true, kPreparando};
    case Inject_Initializing:
    case Server_ConnectingReaderCode:
        return {false, kAguarde};
    case Inject_Destroying:
    case Server_Disconnecting:
        return {false, kAguardeLogin};
    case Inject_Destroy:
    case Server_Disconnected:
    case Server_TimeOut:
        return {false, kLogin};
    }
    return {false, kLogin};
}

void content(RestResponse &response, const std::string &message)
{
    response.statusCode = 200;
    response.body = EnvelopeConteudo(200, MensagemJson(message));
}

} // namespace

ContactsController::ContactsController(std::shared_ptr<WhatsappLink> link) : m_link(std::move(link))
{
}

void ContactsController::prelistacontatos(const RestRequest &request, RestResponse &response) const
{
    // A preflight never reaches the engine (the router answers it; this is for direct calls).
    if (request.method() == TRequestType::rtOption)
        return prelistacontatosPreflight(request, response);
    // Every other request starts a fetch first, whatever its method.
    m_link->processarListAllContatos();
    acceptsOnly(request, TRequestType::rtPost);
    const TStatusType state = m_link->status();
    const StateReply reply = replyFor(state);
    if (reply.fetch)
        m_link->processarListAllContatos();
    content(response, TextoStatusWhatsapp(state) + reply.hint);
}

void ContactsController::prelistacontatosPreflight(const RestRequest &, RestResponse &response)
{
    response.statusCode = 200;
    response.contentType = RestResponse::kJson;
    response.body = EnvelopeErro(200, MensagemJson("Server on-line"));
}

std::string ContactsController::contactsJson(const QStringList &lines)
{
    std::string out = "[";
    for (const QString &line : lines) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        const QString numero = bar < 0 ? line : line.left(bar);
        const QString nome = bar < 0 ? QString() : line.mid(bar + 1);
        if (out.size() > 1)
            out += ',';
        out += "{\"nome\":\"" + JsonEscape(nome.toStdString()) + "\",\"numero\":\"" +
               JsonEscape(numero.toStdString()) + "\"}";
    }
    return out + "]";
}

void ContactsController::listacontatos(const RestRequest &request, RestResponse &response) const
{
    response.statusCode = 200;
    if (!acceptsOnly(request, TRequestType::rtGet))
        return;
    // The content envelope's layout, with the description rather than the title.
    response.body = " {      \"status_code\": 200,      \"description\": \"" +
                    JsonEscape(DescricaoStatus(200)) +
                    "\",      \"contente\": " + contactsJson(m_link->listContatos()) + "  } ";
}

void ContactsController::meunumero(const RestRequest &request, RestResponse &response) const
{
    response.statusCode = 200;
    if (!acceptsOnly(request, TRequestType::rtGet))
        return;
    const TStatusType state = m_link->status();
    if (state == Inject_Initialized)
        return content(response, m_link->meuNumero().toStdString());
    const StateReply reply = replyFor(state);
    if (reply.fetch)
        m_link->processarListAllContatos();
    content(response, TextoStatusWhatsapp(state) + reply.hint);
}
