#include "rest/api/LoginController.h"

#include "rest/api/MethodCheck.h"
#include "rest/api/PairingCodeAnswer.h"
#include "rest/api/StatusTexts.h"
#include "rest/api/WhatsappLink.h"
#include "rest/http/ErrosRest.h"

namespace {

const std::string kNovoQrcode = ", use o metódo: 'wautentication'  para gerar um novo Qrcode";
const std::string kAguardeQrcode =
    ", aguarde o processo finalizar, use o metódo: 'wqrcode'  para obter o retorno do Qrcode";
const std::string kAguardeNova =
    ", aguarde o processo finalizar, para poder fazer uma nova solicitação";
const std::string kAguardeNovaPorcesso =
    ", aguarde o porcesso finalizar, para poder fazer uma nova solicitação";
const std::string kAutenticacaoSolicitada = "Autenticação solicitada com sucesso, use o metódo: "
                                            "'wqrcode'  para obter o retorno do Qrcode";

void content(RestResponse &response, const std::string &message)
{
    response.statusCode = 200;
    response.body = EnvelopeConteudo(200, MensagemJson(message));
}

} // namespace

LoginController::LoginController(std::shared_ptr<WhatsappLink> link) : m_link(std::move(link))
{
}

void LoginController::wqrcode(const RestRequest &request, RestResponse &response) const
{
    response.statusCode = 200;
    if (!acceptsOnly(request, TRequestType::rtGet))
        return;
    const TStatusType state = m_link->status();
    if (state == Inject_Initialized)
        return content(response, "WhatsApp Autenticado");
    const QStringList qrcode = m_link->qrcodeAut();
    if (qrcode.isEmpty()) {
        const bool ended =
            state == Inject_Destroy || state == Server_Disconnected || state == Server_TimeOut;
        return content(response,
                       TextoStatusWhatsapp(state) + (ended ? kNovoQrcode : ", Aguarde..."));
    }
    std::string text;
    for (const QString &line : qrcode)
        text += line.toStdString() + "\r\n";
    response.body =
        EnvelopeConteudo(200, "{\"qrCode\":\"" + JsonEscape(text) + "\", \"message\":\"" +
                                  JsonEscape(TextoStatusWhatsapp(state)) + "\"}");
}

void LoginController::wautentication(const RestRequest &request, RestResponse &response) const
{
    response.statusCode = 200;
    if (!acceptsOnly(request, TRequestType::rtPost))
        return;
    const TStatusType state = m_link->status();
    const std::string texto = TextoStatusWhatsapp(state);
    switch (state) {
    case Inject_Destroy:
    case Server_Disconnected:
    case Server_TimeOut:
        m_link->autenticarWhatsapp();
        return content(response, kAutenticacaoSolicitada);
    case Inject_Initialized:
    case Server_Connected:
        return content(response,
                       texto + ", caso queira fazer uma nova leitura, primeiro faça Logout");
    case Server_ConnectedDown:
        return content(response,
                       texto + ", caso queira fazer uma nova leitura primeiro faça Logout");
    case Inject_Initializing:
        return content(response, texto + kAguardeQrcode);
    case Inject_Destroying:
    case Server_Disconnecting:
        return content(response, texto + kAguardeNova);
    case Server_Connecting:
    case Server_ConnectingReaderCode:
        return content(response, texto + kAguardeNovaPorcesso);
    case Server_ConnectingNoPhone:
        return; // the state text alone, and no body
    }
}

void LoginController::wlogout(const RestRequest &request, RestResponse &response) const
{
    response.statusCode = 200;
    if (!acceptsOnly(request, TRequestType::rtPost))
        return;
    const TStatusType state = m_link->status();
    const std::string texto = TextoStatusWhatsapp(state);
    switch (state) {
    case Inject_Initializing:
        return content(response, texto + kAguardeQrcode);
    case Inject_Destroying:
    case Server_Disconnecting:
        return content(response, texto + kAguardeNova);
    case Inject_Destroy:
    case Server_Disconnected:
        return content(response, texto + kNovoQrcode);
    default:
        break;
    }
    content(response, "processo de Logout iniciado com sucesso.");
    m_link->encerrarTasks();
    m_link->reiniciarAplicacao();
}

void LoginController::wpairingcode(const RestRequest &request, RestResponse &response) const
{
    response.statusCode = 200;
    if (!acceptsOnly(request, TRequestType::rtPost))
        return;
    PairingCodeAnswer::answer(
        request, response,
        {.status = [this] { return m_link->status(); },
         .request =
             [this](const QString &digits) { return m_link->solicitarCodigoPareamento(digits); }});
}
