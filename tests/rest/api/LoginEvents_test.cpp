// wqrcode, wautentication and wlogout on a running server, state by state, with exact bodies.
#include "rest/ApiTestServer.h"
#include "rest/api/StatusTexts.h"

namespace {

const std::string kNovo = ", use o metódo: 'wautentication'  para gerar um novo Qrcode";
const std::string kAguardeQr =
    ", aguarde o processo finalizar, use o metódo: 'wqrcode'  para obter o retorno do Qrcode";
const std::string kNova = ", aguarde o processo finalizar, para poder fazer uma nova solicitação";
const std::string kPorcesso =
    ", aguarde o porcesso finalizar, para poder fazer uma nova solicitação";
const std::string kSolicitada =
    "Autenticação solicitada com sucesso, use o metódo: 'wqrcode'  para obter o retorno do Qrcode";
const std::string kLogout = "processo de Logout iniciado com sucesso.";

struct LoginRow
{
    TStatusType state;
    std::string wautentication; // message; "-" for no body
    bool autentica;
    std::string wlogout;
    bool restarts;
    std::string wqrcodeWithoutCode;
};

std::string t(TStatusType s)
{
    return TextoStatusWhatsapp(s);
}

// One row per engine state.
const LoginRow kLoginRows[] = {
    {Inject_Initialized,
     t(Inject_Initialized) + ", caso queira fazer uma nova leitura, primeiro faça Logout", false,
     kLogout, true, "WhatsApp Autenticado"},
    {Inject_Initializing, t(Inject_Initializing) + kAguardeQr, false,
     t(Inject_Initializing) + kAguardeQr, false, "WhatsApp Inicializando, Aguarde..."},
    {Inject_Destroying, t(Inject_Destroying) + kNova, false, t(Inject_Destroying) + kNova, false,
     "WhatsApp Finalizando, Aguarde..."},
    {Inject_Destroy, kSolicitada, true, t(Inject_Destroy) + kNovo, false,
     "WhatsApp Finalizado" + kNovo},
    {Server_Disconnected, kSolicitada, true, t(Server_Disconnected) + kNovo, false,
     "WhatsApp Desconectado" + kNovo},
    {Server_Disconnecting, t(Server_Disconnecting) + kNova, false, t(Server_Disconnecting) + kNova,
     false, "WhatsApp Desconectando, Aguarde..."},
    {Server_Connected,
     t(Server_Connected) + ", caso queira fazer uma nova leitura, primeiro faça Logout", false,
     kLogout, true, "WhatsApp Conectado, Aguarde..."},
    {Server_ConnectedDown,
     t(Server_ConnectedDown) + ", caso queira fazer uma nova leitura primeiro faça Logout", false,
     kLogout, true, "WhatsApp Conectado*, Aguarde..."},
    {Server_Connecting, t(Server_Connecting) + kPorcesso, false, kLogout, true,
     "WhatsApp Conectando, Aguarde..."},
    {Server_ConnectingNoPhone, "-", false, kLogout, true,
     "WhatsApp Conectado no celular, Aguarde..."},
    {Server_ConnectingReaderCode, t(Server_ConnectingReaderCode) + kPorcesso, false, kLogout, true,
     "WhatsApp Lendo QrCode, Aguarde..."},
    {Server_TimeOut, kSolicitada, true, kLogout, true, "WhatsApp TimeOut" + kNovo},
};

} // namespace

TEST_F(ApiTestServer, LoginEventsAnswerEveryStateAsSpecified)
{
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    for (const LoginRow &row : kLoginRows) {
        SCOPED_TRACE(t(row.state));
        link->state = row.state;
        link->setQrcode({});
        link->clearCalls();

        const auto aut = call("POST", "/wautentication", {}, bearer);
        EXPECT_EQ(aut.result_int(), 200);
        EXPECT_EQ(aut.body(), row.wautentication == "-" ? "" : content(row.wautentication));
        const std::vector<std::string> autenticar{"autenticar"}, none;
        EXPECT_EQ(link->calls(), row.autentica ? autenticar : none);

        const auto qr = call("GET", "/wqrcode", {}, bearer);
        EXPECT_EQ(qr.result_int(), 200);
        EXPECT_EQ(qr.body(), content(row.wqrcodeWithoutCode));

        link->clearCalls();
        const auto out = call("POST", "/wlogout", {}, bearer);
        EXPECT_EQ(out.result_int(), 200);
        EXPECT_EQ(out.body(), content(row.wlogout));
        // Tasks end first, then the restart.
        const std::vector<std::string> restart{"encerrar", "reiniciar"};
        EXPECT_EQ(link->calls(), row.restarts ? restart : none);
    }
}

TEST_F(ApiTestServer, WqrcodeGivesTheStoredCodeWithTheStateText)
{
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    const QString uri = QStringLiteral("data:image/png;base64,iVBORw0KGgo\"\\x");
    link->setQrcode({uri});
    link->state = Server_ConnectingReaderCode;
    const auto reply = call("GET", "/wqrcode", {}, bearer);
    ASSERT_EQ(reply.result_int(), 200);
    const std::string inner =
        R"({"qrCode":"data:image/png;base64,iVBORw0KGgo\"\\x\r\n", "message":"WhatsApp Lendo QrCode"})";
    EXPECT_EQ(reply.body(), EnvelopeConteudo(200, inner));
    const auto json = nlohmann::json::parse(reply.body());
    EXPECT_EQ(json.at("contente").at("qrCode"), uri.toStdString() + "\r\n");

    // Two lines: each ends in CR LF.
    link->setQrcode({"a", "b"});
    EXPECT_EQ(nlohmann::json::parse(call("GET", "/wqrcode", {}, bearer).body())
                  .at("contente")
                  .at("qrCode"),
              "a\r\nb\r\n");
    // Logged in: the old code is never shown.
    link->state = Inject_Initialized;
    EXPECT_EQ(call("GET", "/wqrcode", {}, bearer).body(), content("WhatsApp Autenticado"));
}

TEST_F(ApiTestServer, LoginEventsRefuseOtherMethodsAndAnswerPreflights)
{
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    link->state = Server_Disconnected;
    const struct
    {
        const char *target;
        const char *works;
    } events[] = {{"/wqrcode", "GET"}, {"/wautentication", "POST"}, {"/wlogout", "POST"}};
    for (const auto &event : events) {
        for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
            if (std::string(method) == event.works)
                continue;
            const auto reply = call(method, event.target, {}, bearer);
            EXPECT_EQ(reply.result_int(), 405) << method << " " << event.target;
            EXPECT_EQ(reply.body(), error(405, std::string("Este recurso só aceita method [") +
                                                   event.works + "]"));
        }
        const auto options = call("OPTIONS", event.target, {}, bearer);
        EXPECT_EQ(options.result_int(), 200);
        EXPECT_EQ(options.body(), "");
    }
    EXPECT_TRUE(link->calls().empty());
}
