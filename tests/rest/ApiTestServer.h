#pragma once

#include "rest/api/RestApi.h"
#include "rest/api/RestServer.h"
#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/TokenLoginSettings.h"
#include "rest/http/ErrosRest.h"
#include "support/FakeWhatsappLink.h"
#include "support/HttpTestClient.h"
#include "support/TestFolder.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The REST API on a running local server, in front of a fake main window, with its own
// failed-login limiter and a clock the test can move.
class ApiTestServer : public ::testing::Test
{
protected:
    // The loaded settings must accept this login, or token() fails in every test that uses it.
    static constexpr const char *kUser = "mvffg";
    static constexpr const char *kPassword = "Mwp1406937";

    void SetUp() override
    {
        // Starts at the real time in seconds; a test moves the clock by storing another value.
        now = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
        settings = TokenLoginSettings::load();
        // Writing a file creates the folder the attachment store works in.
        folder.write("RAdivovAnexos/.keep", "");
        // The clock lambda reads a member of this fixture, so the API must not outlive it.
        api = std::make_unique<RestApi>(link, settings, limiter, attachments(),
                                        [this] { return now.load(); });
        api->install(server.router());
        server.router().setErrorReporter([](const std::string &, const TErrorInfo &) {});
        // Port 0 lets the system choose a free port, and the link is told the real one after the
        // start.
        server.start(ServerHostSettings{0, false, {}, {}, {}});
        ASSERT_TRUE(server.isActive());
        link->port = server.port();
    }

    // Deletion after a short while, so tests can watch it happen.
    AttachmentStore attachments() const
    {
        // keepMs is read when SetUp calls this, so changing it inside a test body has no effect on
        // the running API.
        return AttachmentStore(folder.file("RAdivovAnexos").toStdString(),
                               std::chrono::milliseconds(keepMs));
    }

    HttpTestClient::Response call(const std::string &method, const std::string &target,
                                  const std::string &body = {}, const std::string &headers = {})
    {
        return HttpTestClient::fetch(server.port(), method, target, body, headers);
    }

    std::string token()
    {
        // Logs in through the real route, so each call is one more request to the server.
        const auto reply =
            call("GET", std::string("/GetToken?usuario=") + kUser + "&senha=" + kPassword);
        EXPECT_EQ(reply.result_int(), 200) << reply.body();
        return nlohmann::json::parse(reply.body()).at("token").get<std::string>();
    }

    // A request carrying a fresh token in the Authorization header.
    HttpTestClient::Response authed(const std::string &method, const std::string &target,
                                    const std::string &body = {}, std::string headers = {})
    {
        // Extra headers must end with \r\n, because the Authorization line is appended directly.
        return call(method, target, body, headers + "Authorization: Bearer " + token() + "\r\n");
    }

    static std::string content(const std::string &message)
    {
        return EnvelopeConteudo(200, MensagemJson(message));
    }
    static std::string error(int status, const std::string &message)
    {
        return EnvelopeErro(status, MensagemJson(message));
    }

    int keepMs = 800;
    TestFolder folder;
    std::shared_ptr<FakeWhatsappLink> link = std::make_shared<FakeWhatsappLink>();
    FailedLoginLimiter limiter;
    std::atomic<std::int64_t> now{0};
    TokenLoginSettings settings;
    std::unique_ptr<RestApi> api;
    // Declared last and so destroyed first, before the API, clock and limiter that its requests
    // use.
    RestServer server;
};
