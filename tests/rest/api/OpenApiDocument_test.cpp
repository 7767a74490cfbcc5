// The API document against the routes the program installs (GatewayRoutes, as main does): every
// route documented and every documented path installed, the methods and statuses each route
// really answers on a running server (and the shape of those replies), the parameters each
// handler reads, and the document's own structure.
#include "app/InstallContent.h"
#include "rest/api/GatewayRoutes.h"
#include "rest/api/OpenApiController.h"
#include "rest/api/RestServer.h"
#include "rest/api/Router.h"
#include "rest/auth/FailedLoginLimiter.h"
#include "support/FakeDashboardEngine.h"
#include "support/FakeWhatsappLink.h"
#include "support/HttpTestClient.h"
#include "support/TestFolder.h"
#include "webhook/WebhookEvent.h"
#include "webhook/WebhookService.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

using json = nlohmann::json;

namespace {

const std::vector<std::string> kMethods = {"get", "post", "put", "patch", "delete", "options"};

// Documented before its controller is installed here (it comes with the metrics work). Once
// GatewayRoutes installs it, take it out of this list and the checks below cover it.
const std::set<std::string> kAwaitingInstall = {};

// Members a handler reads from a JSON body. Handlers parse the body themselves, so these cannot
// be recorded like parameters: this table stands in for them.
const std::map<std::string, std::set<std::string>> kJsonMembers = {
    {"/sendBase64", {"destinatario", "tipo_destinatario", "ddi", "mensagem", "base64"}},
    {"/GetToken", {"usuario", "senha", "username", "password"}},
};

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::optional<TRequestType> requestType(const std::string &method)
{
    return RestRequest::requestTypeOf(upper(method));
}

// The node a local reference ("#/components/...") points at; throws when it does not resolve.
const json &follow(const json &doc, const json &node)
{
    const json *at = &node;
    for (int hops = 0; at->is_object() && at->contains("$ref"); ++hops) {
        const std::string ref = at->at("$ref").get<std::string>();
        if (hops > 8 || !ref.starts_with("#/"))
            throw std::runtime_error("unresolvable reference " + ref);
        at = &doc.at(json::json_pointer(ref.substr(1)));
    }
    return *at;
}

// Whether value fits schema as far as the document says: types, constants, required members,
// and the same for members, items and alternatives. Enough to catch a reply whose shape the
// document gets wrong.
bool fits(const json &doc, const json &schemaRef, const json &value)
{
    const json &schema = follow(doc, schemaRef);
    if (schema.contains("oneOf")) {
        for (const json &alternative : schema["oneOf"])
            if (fits(doc, alternative, value))
                return true;
        return false;
    }
    if (schema.contains("const") && schema["const"] != value)
        return false;
    if (schema.contains("enum") &&
        std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end())
        return false;
    if (schema.contains("type")) {
        const json types =
            schema["type"].is_array() ? schema["type"] : json::array({schema["type"]});
        bool any = false;
        for (const json &t : types) {
            const std::string type = t.get<std::string>();
            any = any || (type == "object" && value.is_object()) ||
                  (type == "array" && value.is_array()) ||
                  (type == "string" && value.is_string()) ||
                  (type == "integer" && value.is_number_integer()) ||
                  (type == "number" && value.is_number()) ||
                  (type == "boolean" && value.is_boolean());
        }
        if (!any)
            return false;
    }
    if (value.is_object()) {
        for (const json &name : schema.value("required", json::array()))
            if (!value.contains(name.get<std::string>()))
                return false;
        const json properties = schema.value("properties", json::object());
        for (const auto &[name, member] : properties.items())
            if (value.contains(name) && !fits(doc, member, value[name]))
                return false;
    }
    if (value.is_array() && schema.contains("items"))
        for (const json &item : value)
            if (!fits(doc, schema["items"], item))
                return false;
    return true;
}

// A value for a parameter or form member: its example, its default, or something of its type.
std::string sampleOf(const json &doc, const json &described)
{
    const json &schema =
        follow(doc, described.contains("schema") ? described.at("schema") : described);
    const json &example = described.contains("example") ? described["example"]
                          : schema.contains("default")  ? schema["default"]
                                                        : json();
    if (example.is_string())
        return example.get<std::string>();
    if (!example.is_null())
        return example.dump();
    return schema.value("type", json()) == "integer" ? "1" : "x";
}

std::string urlEncoded(const std::string &text)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct Operation
{
    std::string path, method;
    const json *op = nullptr;
};

class OpenApiDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shipped templates and "www" (the reference page too), as the program has them.
        InstallContent::copyMissing(QStringLiteral(RZ_SOURCE_DIR "/content"), folder.path());
        WebhookService::Options options;
        options.databasePath = folder.file("Webhook.db");
        options.report = [](const QString &) {};
        webhooks = std::make_unique<WebhookService>(options);
        routes = std::make_unique<GatewayRoutes>(GatewayRoutes::Sources{
            .engineStatus = [this] { return link->state.load(); },
            .whatsapp = link,
            .tokenLogin = TokenLoginSettings::load(),
            .loginLimiter = &limiter,
            // Uploads stay in the test folder, which goes away with the test.
            .attachments = AttachmentStore(folder.file("RAdivovAnexos").toStdString(),
                                           std::chrono::milliseconds(0),
                                           [](const std::filesystem::path &, auto) {}),
            .dashboard = dashboard,
            .webhooks = webhooks.get(),
        });
        routes->install(server.router());
        server.router().setErrorReporter([](const std::string &, const TErrorInfo &) {});
        server.start(ServerHostSettings{0, false, {}, {}, {}});
        ASSERT_TRUE(server.isActive());
        link->port = server.port();
        link->setContatos({QStringLiteral("11912345678|Ana")}); // a list with a contact in it

        const auto reply = fetch("GET", "/openapi.json");
        ASSERT_EQ(reply.result_int(), 200);
        ASSERT_EQ(reply[boost::beast::http::field::content_type], RestResponse::kJson);
        doc = json::parse(reply.body());
        const auto login = fetch("GET", "/GetToken?usuario=mvffg&senha=Mwp1406937");
        ASSERT_EQ(login.result_int(), 200) << login.body();
        token = json::parse(login.body()).at("token").get<std::string>();
    }

    // One request on a thread of its own while this (the UI) thread serves the hand-overs the
    // pages make, as in the program.
    HttpTestClient::Response fetch(const std::string &method, const std::string &target,
                                   const std::string &body = {}, const std::string &headers = {})
    {
        std::string failure;
        auto reply = onRequestThread([&] {
            try {
                return HttpTestClient::fetch(server.port(), method, target, body, headers);
            } catch (const std::exception &e) {
                failure = e.what();
                return HttpTestClient::Response{};
            }
        });
        if (!failure.empty())
            ADD_FAILURE() << method << " " << target << ": " << failure;
        return reply;
    }

    std::vector<Operation> operations() const
    {
        std::vector<Operation> list;
        for (const auto &[path, item] : doc["paths"].items())
            for (const std::string &method : kMethods)
                if (item.contains(method))
                    list.push_back({path, method, &item[method]});
        return list;
    }

    // Whether the operation can be used without a token (an empty security requirement).
    bool open(const json &op) const
    {
        const json &security = op.contains("security") ? op["security"] : doc["security"];
        for (const json &requirement : security)
            if (requirement.empty())
                return true;
        return false;
    }

    // The query parameters and form members an operation documents, with sample values.
    std::vector<std::pair<std::string, std::string>> documentedParams(const json &op) const
    {
        std::vector<std::pair<std::string, std::string>> params;
        for (const json &p : op.value("parameters", json::array())) {
            const json &param = follow(doc, p);
            if (param["in"] == "query")
                params.emplace_back(param["name"].get<std::string>(), sampleOf(doc, param));
        }
        const json content =
            op.value("requestBody", json::object()).value("content", json::object());
        for (const char *form : {"application/x-www-form-urlencoded", "multipart/form-data"}) {
            if (!content.contains(form))
                continue;
            const json &schema = follow(doc, content[form]["schema"]);
            const json properties = schema.value("properties", json::object());
            for (const auto &[name, member] : properties.items())
                if (std::none_of(params.begin(), params.end(),
                                 [&](const auto &p) { return p.first == name; }))
                    params.emplace_back(name, sampleOf(doc, member));
        }
        return params;
    }

    // The documented JSON body example of an operation, or empty.
    std::string jsonExample(const json &op) const
    {
        const json content =
            op.value("requestBody", json::object()).value("content", json::object());
        if (!content.contains("application/json"))
            return {};
        const json &media = content["application/json"];
        if (media.contains("example"))
            return media["example"].dump();
        return media.at("examples").begin().value().at("value").dump();
    }

    // The request an operation documents, as target, body and headers; file members are left
    // out (they need a multipart body).
    struct Call
    {
        std::string target, body, headers;
    };
    Call callFor(const Operation &operation, bool withToken) const
    {
        Call call{operation.path, {}, {}};
        char separator = '?';
        for (const auto &[name, value] : documentedParams(*operation.op)) {
            if (name == "arquivo")
                continue;
            call.target += separator + name + "=" + urlEncoded(value);
            separator = '&';
        }
        call.body = jsonExample(*operation.op);
        if (!call.body.empty())
            call.headers += "Content-Type: application/json\r\n";
        if (withToken)
            call.headers += "Authorization: Bearer " + token + "\r\n";
        return call;
    }

    // The documented response for status, or null.
    const json *documentedResponse(const json &op, int status) const
    {
        const json &responses = op["responses"];
        const std::string code = std::to_string(status);
        if (responses.contains(code))
            return &follow(doc, responses[code]);
        return nullptr;
    }

    // The reply has the content type and shape its documented response gives.
    void expectShape(const json &response, const HttpTestClient::Response &reply,
                     const std::string &where) const
    {
        if (!response.contains("content")) {
            EXPECT_EQ(reply.body(), "") << where;
            return;
        }
        std::string type(reply[boost::beast::http::field::content_type]);
        type = type.substr(0, type.find(';'));
        const json *media = nullptr;
        for (const auto &[name, described] : response["content"].items())
            if (name.starts_with(type))
                media = &described;
        ASSERT_NE(media, nullptr) << where << ": undocumented type " << type;
        const json &schema = media->at("schema");
        if (type == "application/json") {
            const json body = json::parse(reply.body(), nullptr, false);
            ASSERT_FALSE(body.is_discarded()) << where << ": not JSON: " << reply.body();
            EXPECT_TRUE(fits(doc, schema, body)) << where << ": " << reply.body();
        } else {
            EXPECT_TRUE(fits(doc, schema, json(reply.body()))) << where << ": " << reply.body();
            if (follow(doc, schema).value("maxLength", -1) == 0)
                EXPECT_EQ(reply.body(), "") << where;
        }
    }

    TestFolder folder;
    std::shared_ptr<FakeWhatsappLink> link = std::make_shared<FakeWhatsappLink>();
    std::shared_ptr<FakeDashboardEngine> dashboard = std::make_shared<FakeDashboardEngine>();
    FailedLoginLimiter limiter;
    std::unique_ptr<WebhookService> webhooks;
    std::unique_ptr<GatewayRoutes> routes;
    RestServer server;
    json doc;
    std::string token;
};

TEST_F(OpenApiDocumentTest, EveryRouteIsDocumentedAndEveryDocumentedPathIsARoute)
{
    std::set<std::string> installed;
    for (const Router::RouteInfo &route : server.router().routes()) {
        installed.insert(route.path);
        EXPECT_TRUE(doc["paths"].contains(route.path)) << route.path << " is not documented";
    }
    for (const auto &[path, item] : doc["paths"].items()) {
        if (kAwaitingInstall.contains(path)) {
            EXPECT_FALSE(installed.contains(path))
                << path << " is installed now: take it out of kAwaitingInstall";
            continue;
        }
        EXPECT_TRUE(installed.contains(path)) << path << " is documented but not installed";
    }
    // Each route's token rule is the one its operations document (OPTIONS never needs one).
    for (const Router::RouteInfo &route : server.router().routes()) {
        if (!doc["paths"].contains(route.path))
            continue;
        for (const std::string &method : kMethods) {
            const json &item = doc["paths"][route.path];
            if (method != "options" && item.contains(method))
                EXPECT_EQ(route.options.needsToken, !open(item[method]))
                    << method << " " << route.path;
        }
    }
}

// Every method on every route: a documented one answers a documented status (never 405) in
// the documented shape; an undocumented one is refused as x-refused-methods says, unless the
// path is reached by any method. Run logged in and logged out, with and without a token.
TEST_F(OpenApiDocumentTest, MethodsAndStatusesAreTheOnesTheHandlersAnswer)
{
    std::map<std::string, std::set<int>> seen;
    for (const TStatusType state : {Inject_Initialized, Server_Disconnected}) {
        link->state = state;
        dashboard->status = state;
        for (const auto &[path, item] : doc["paths"].items()) {
            if (kAwaitingInstall.contains(path))
                continue;
            const bool anyMethod = item.value("x-any-method", false);
            const std::string fallback = item.contains("get") ? "get" : "post";
            for (const std::string &method : kMethods) {
                const bool documented = item.contains(method);
                const std::string as = documented ? method : fallback;
                if (!item.contains(as))
                    continue; // a path without GET or POST documents every method it serves
                const Operation operation{path, as, &item[as]};
                const Call call = callFor(operation, !open(item[as]));
                const auto reply = fetch(upper(method), call.target, call.body, call.headers);
                const int status = reply.result_int();
                const std::string where = upper(method) + " " + path + " -> " +
                                          std::to_string(status) + " (state " +
                                          std::to_string(int(state)) + ")";
                seen[path].insert(status);
                if (documented || anyMethod) {
                    EXPECT_NE(status, 405) << where << ": documented as served";
                    const json *response = documentedResponse(item[as], status);
                    ASSERT_NE(response, nullptr) << where << ": status not documented";
                    expectShape(*response, reply, where);
                } else {
                    ASSERT_TRUE(item.contains("x-refused-methods")) << where;
                    EXPECT_EQ(status, 405) << where << ": undocumented method served";
                    const json &refusal = follow(doc, item["x-refused-methods"]);
                    const json example =
                        refusal["content"]["application/json"]["examples"]["exemplo"]["value"];
                    EXPECT_EQ(json::parse(reply.body(), nullptr, false), example) << where;
                }
            }
        }
    }
    // Without a token a guarded operation answers its documented 401; an open one is never
    // refused for the token (GetToken may still refuse the credentials with 401).
    for (const Operation &operation : operations()) {
        if (kAwaitingInstall.contains(operation.path))
            continue;
        const Call call = callFor(operation, false);
        const auto reply = fetch(upper(operation.method), call.target, call.body, call.headers);
        const std::string where = upper(operation.method) + " " + operation.path + " no token";
        if (open(*operation.op)) {
            EXPECT_NE(reply.body(), "HTTP/1.1 401 Unauthorized") << where;
            continue;
        }
        EXPECT_EQ(reply.result_int(), 401) << where;
        const json *response = documentedResponse(*operation.op, 401);
        ASSERT_NE(response, nullptr) << where;
        expectShape(*response, reply, where);
    }
    // The drive reached the answers that matter, not only refusals.
    for (const char *path : {"/send", "/sendBase64", "/wqrcode", "/health", "/docs", "/main"})
        EXPECT_TRUE(seen[path].contains(200)) << path;
    EXPECT_TRUE(seen["/send"].contains(403)) << "logged out";
}

// The parameters each handler asks for are exactly the documented ones (the token aside, which
// is the security scheme "tokenParameter"), and JSON bodies carry the documented members.
TEST_F(OpenApiDocumentTest, DocumentedParametersAreTheOnesTheHandlersRead)
{
    link->state = Inject_Initialized;
    std::set<std::string> jsonPaths;
    for (const Operation &operation : operations()) {
        if (operation.method == "options" || kAwaitingInstall.contains(operation.path))
            continue;
        const json &op = *operation.op;
        std::set<std::string> documented;
        std::vector<RestParam> params;
        for (const auto &[name, value] : documentedParams(op)) {
            documented.insert(name);
            RestParam param{name, value};
            if (name == "arquivo") {
                param.isFile = true;
                param.fileName = "nota.txt";
            }
            params.push_back(std::move(param));
        }
        const bool needsToken = !open(op);
        if (needsToken)
            params.push_back(RestParam{"token", token});
        RestRequest request(*requestType(operation.method), operation.path, params, jsonExample(op),
                            {{"Host", "127.0.0.1:2023"}});
        request.setClient({"127.0.0.1", true, false});
        auto asked = std::make_shared<std::vector<std::string>>();
        request.recordParamLookups(asked);
        const RestResponse reply = server.router().dispatch(request);
        const std::string where = upper(operation.method) + " " + operation.path + " -> " +
                                  std::to_string(reply.statusCode);
        EXPECT_NE(reply.statusCode, 500) << where << ": " << reply.body;

        std::set<std::string> read(asked->begin(), asked->end());
        EXPECT_EQ(read.erase("token") == 1, needsToken) << where;
        EXPECT_EQ(read, documented) << where;

        const json content =
            op.value("requestBody", json::object()).value("content", json::object());
        if (content.contains("application/json")) {
            jsonPaths.insert(operation.path);
            std::set<std::string> members;
            for (const auto &[name, member] :
                 follow(doc, content["application/json"]["schema"])["properties"].items())
                members.insert(name);
            ASSERT_TRUE(kJsonMembers.contains(operation.path)) << where;
            EXPECT_EQ(members, kJsonMembers.at(operation.path)) << where;
        }
    }
    std::set<std::string> tablePaths;
    for (const auto &[path, members] : kJsonMembers)
        tablePaths.insert(path);
    EXPECT_EQ(jsonPaths, tablePaths);
}

// OpenAPI 3.1 in its parts: version, info, paths, components; every reference resolves;
// operation ids are unique; security names exist; the served text is the file in the sources.
TEST_F(OpenApiDocumentTest, DocumentIsWellFormedOpenApi31)
{
    ASSERT_TRUE(doc.is_object());
    EXPECT_TRUE(doc.value("openapi", "").starts_with("3.1.")) << doc.value("openapi", "");
    EXPECT_FALSE(doc["info"].value("title", "").empty());
    EXPECT_FALSE(doc["info"].value("version", "").empty());
    ASSERT_TRUE(doc["paths"].is_object());
    for (const char *part : {"schemas", "responses", "parameters", "securitySchemes"})
        EXPECT_TRUE(doc["components"][part].is_object()) << part;

    int refs = 0;
    std::function<void(const json &, const std::string &)> walk = [&](const json &node,
                                                                      const std::string &at) {
        if (node.is_object()) {
            if (node.contains("$ref")) {
                ++refs;
                EXPECT_NO_THROW(follow(doc, node)) << at;
            }
            for (const auto &[key, child] : node.items())
                walk(child, at + "/" + key);
        } else if (node.is_array()) {
            for (size_t i = 0; i < node.size(); ++i)
                walk(node[i], at + "/" + std::to_string(i));
        }
    };
    walk(doc, "#");
    EXPECT_GT(refs, 50);

    std::set<std::string> ids;
    const json &schemes = doc["components"]["securitySchemes"];
    auto checkOperation = [&](const json &op, const std::string &where) {
        const std::string id = op.value("operationId", "");
        EXPECT_FALSE(id.empty()) << where;
        EXPECT_TRUE(ids.insert(id).second) << where << ": operationId " << id << " repeated";
        ASSERT_TRUE(op.contains("responses") && !op["responses"].empty()) << where;
        for (const auto &[code, response] : op["responses"].items()) {
            const bool valid =
                code == "default" || (code.size() == 3 && code[0] >= '1' && code[0] <= '5' &&
                                      (std::isdigit(code[1]) || code.substr(1) == "XX"));
            EXPECT_TRUE(valid) << where << ": " << code;
            EXPECT_TRUE(follow(doc, response).contains("description")) << where << " " << code;
        }
        for (const json &requirement : op.value("security", doc["security"]))
            for (const auto &[name, scopes] : requirement.items())
                EXPECT_TRUE(schemes.contains(name)) << where << ": " << name;
    };
    for (const Operation &operation : operations())
        checkOperation(*operation.op, operation.method + " " + operation.path);

    // One webhook per event type the gateway raises, carrying the signed envelope.
    std::set<std::string> types, documentedTypes;
    for (const QString &type : WebhookEvent::types())
        types.insert(type.toStdString());
    for (const auto &[type, item] : doc["webhooks"].items()) {
        documentedTypes.insert(type);
        ASSERT_TRUE(item.contains("post")) << type;
        checkOperation(item["post"], "webhook " + type);
        std::set<std::string> headers;
        for (const json &p : item["post"]["parameters"])
            if (follow(doc, p)["in"] == "header")
                headers.insert(follow(doc, p)["name"].get<std::string>());
        EXPECT_EQ(headers, (std::set<std::string>{"X-Webhook-Id", "X-Webhook-Timestamp",
                                                  "X-Webhook-Signature"}))
            << type;
        const json &media = item["post"]["requestBody"]["content"].begin().value();
        EXPECT_TRUE(fits(doc, media["schema"], media["example"])) << type;
        const json &schema = follow(doc, media["schema"]);
        EXPECT_EQ(schema["properties"]["tipo"]["const"], type);
        EXPECT_EQ(schema["required"], json::array({"id", "tipo", "hora", "dados"})) << type;
    }
    EXPECT_EQ(documentedTypes, types);

    QFile source(QStringLiteral(RZ_SOURCE_DIR "/content/www/openapi.json"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(json::parse(source.readAll().toStdString()), doc)
        << "the program serves an older document than the one in the sources";
}

TEST_F(OpenApiDocumentTest, ReferencePageIsServedWithAPolicyThatKeepsItOffline)
{
    const auto page = fetch("GET", "/docs");
    ASSERT_EQ(page.result_int(), 200);
    EXPECT_EQ(page[boost::beast::http::field::content_type], "text/html; charset=utf-8");
    EXPECT_EQ(page["Content-Security-Policy"], OpenApiController::kDocsPolicy);
    // Everything the page loads comes from this server.
    EXPECT_EQ(page.body().find("http://"), std::string::npos);
    EXPECT_EQ(page.body().find("https://"), std::string::npos);

    ASSERT_TRUE(QFile::remove(folder.file("www/docs/index.html")));
    const auto missing = fetch("GET", "/docs");
    EXPECT_EQ(missing.result_int(), 404);
    EXPECT_NE(missing.body().find("www/docs/index.html"), std::string::npos) << missing.body();
}

} // namespace
