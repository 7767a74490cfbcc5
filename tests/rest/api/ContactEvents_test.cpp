// prelistacontatos, listacontatos and meunumero on a running server, state by state.
#include "rest/ApiTestServer.h"
#include "rest/api/StatusTexts.h"

namespace {

const std::string kPreparando = ", Servidor esta preparando sua lista de contatos, use o evento: "
                                "'listacontatos', para obter a lista de contatos gerada.";
const std::string kAguarde = ", aguarde o processo ser concluído para que possa usar este recurso";
const std::string kAguardeLogin = ", aguarde o processo ser concluído, use o recusro "
                                  "'wautentication' para iniciar o processo de autenticação do "
                                  "whatsapp";
const std::string kLogin =
    ", use o recusro 'wautentication' para iniciar o processo de autenticação do whatsapp";

struct Row
{
    TStatusType state;
    std::string hint;
    bool fetches;
};

const Row kRows[] = {
    {Inject_Initialized, kPreparando, true},        {Inject_Initializing, kAguarde, false},
    {Inject_Destroying, kAguardeLogin, false},      {Inject_Destroy, kLogin, false},
    {Server_Disconnected, kLogin, false},           {Server_Disconnecting, kAguardeLogin, false},
    {Server_Connected, kPreparando, true},          {Server_ConnectedDown, kPreparando, true},
    {Server_Connecting, kPreparando, true},         {Server_ConnectingNoPhone, kPreparando, true},
    {Server_ConnectingReaderCode, kAguarde, false}, {Server_TimeOut, kLogin, false},
};

} // namespace

TEST_F(ApiTestServer, ContactEventsAnswerEveryState)
{
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    link->setNumero("5511999990000");
    for (const Row &row : kRows) {
        SCOPED_TRACE(TextoStatusWhatsapp(row.state));
        link->state = row.state;
        link->clearCalls();
        const auto pre = call("POST", "/prelistacontatos", {}, bearer);
        EXPECT_EQ(pre.result_int(), 200);
        EXPECT_EQ(pre.body(), content(TextoStatusWhatsapp(row.state) + row.hint));
        // One fetch for every request, a second one in the states that can answer it.
        EXPECT_EQ(link->calls().size(), row.fetches ? 2u : 1u);

        link->clearCalls();
        const auto numero = call("GET", "/meunumero", {}, bearer);
        EXPECT_EQ(numero.result_int(), 200);
        const bool logged = row.state == Inject_Initialized;
        EXPECT_EQ(numero.body(),
                  content(logged ? "5511999990000" : TextoStatusWhatsapp(row.state) + row.hint));
        EXPECT_EQ(link->calls().size(), row.fetches && !logged ? 1u : 0u);
    }
}

TEST_F(ApiTestServer, ListacontatosBuildsTheArrayFromTheLines)
{
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    const std::string head =
        " {      \"status_code\": 200,      \"description\": \"A requisição foi processada com "
        "sucesso\",      \"contente\": ";
    EXPECT_EQ(call("GET", "/listacontatos", {}, bearer).body(), head + "[]  } ");
    link->setContatos({"11912345678|Ana", "21|Bar|tolomeu", "31|\"Zé\" \\ \x01", "41|"});
    const auto reply = call("GET", "/listacontatos", {}, bearer);
    EXPECT_EQ(reply.result_int(), 200);
    EXPECT_EQ(reply.body(),
              head +
                  R"([{"nome":"Ana","numero":"11912345678"},{"nome":"Bar|tolomeu","numero":"21"},)"
                  R"({"nome":"\"Zé\" \\ \u0001","numero":"31"},{"nome":"","numero":"41"}]  } )");
    EXPECT_TRUE(nlohmann::json::accept(reply.body()));
    EXPECT_TRUE(link->calls().empty());
}

TEST_F(ApiTestServer, ContactEventsCheckTheirMethods)
{
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    link->state = Server_Disconnected;
    // prelistacontatos: a fetch even for the refused methods; OPTIONS says the server is on-line.
    const auto get = call("GET", "/prelistacontatos", {}, bearer);
    EXPECT_EQ(get.result_int(), 405);
    EXPECT_EQ(get.body(), error(405, "Este recurso só aceita method [POST]"));
    EXPECT_EQ(link->calls(), std::vector<std::string>{"contatos"});
    const auto options = call("OPTIONS", "/prelistacontatos");
    EXPECT_EQ(options.result_int(), 200);
    EXPECT_EQ(options.body(), EnvelopeErro(200, MensagemJson("Server on-line")));
    // A preflight (no token) never reaches the engine: no second fetch.
    EXPECT_EQ(link->calls(), std::vector<std::string>{"contatos"});
    for (const char *event : {"/listacontatos", "/meunumero"}) {
        for (const char *method : {"POST", "PUT", "PATCH", "DELETE"}) {
            const auto reply = call(method, event, {}, bearer);
            EXPECT_EQ(reply.result_int(), 405) << method << event;
            EXPECT_EQ(reply.body(), error(405, "Este recurso só aceita method [GET]"));
        }
        const auto preflight = call("OPTIONS", event);
        EXPECT_EQ(preflight.result_int(), 200);
        EXPECT_EQ(preflight.body(), "");
    }
}

// Every route's preflight, without a token, in every engine state: the engine is never asked.
TEST_F(ApiTestServer, PreflightOfEveryRouteLeavesTheEngineAlone)
{
    for (const TStatusType state : {Server_Disconnected, Inject_Initialized, Server_Connected}) {
        link->state = state;
        for (const Router::RouteInfo &route : server.router().routes()) {
            const auto reply = call("OPTIONS", route.path);
            EXPECT_EQ(reply.result_int(), 200) << route.path;
            EXPECT_EQ(reply[boost::beast::http::field::access_control_allow_origin], "*")
                << route.path;
        }
    }
    EXPECT_GE(server.router().routes().size(), 9u);
    EXPECT_TRUE(link->calls().empty());
}
