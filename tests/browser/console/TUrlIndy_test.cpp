#include "browser/console/TUrlIndy.h"
#include "support/RecordingPrompt.h"
#include "support/TestHttpsServer.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
using Answer = TestHttpsServer::Answer;

class UrlIndyTest : public ::testing::Test
{
protected:
    void SetUp() override { TUrlIndy::setExtraCaCertificatesForTesting(TestHttpsServer::testCa()); }
    void TearDown() override { TUrlIndy::setExtraCaCertificatesForTesting({}); }

    TUrlIndy quietClient()
    {
        TUrlIndy client;
        client.ShowException = false;
        return client;
    }

    TestHttpsServer server;
};

TEST_F(UrlIndyTest, FetchesOverVerifiedTlsWithTheScriptHeaders)
{
    server.answer("/js.abr", Answer{200, "line 1\nline 2\n"});
    TUrlIndy client = quietClient();
    ASSERT_TRUE(client.GetUrl(server.url("/js.abr"))) << client.lastError().toStdString();
    EXPECT_EQ(client.ReturnUrl(), "line 1\nline 2\n");
    EXPECT_TRUE(client.lastError().isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray head = server.requests().first();
    EXPECT_TRUE(head.startsWith("GET /js.abr HTTP/1.1\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nUser-Agent: Mozilla/5.0 (compatible; Test)"))
        << head.constData();
    EXPECT_TRUE(head.contains("\r\nAccept: text/html, */*")) << head.constData();
}

TEST_F(UrlIndyTest, FollowsRedirects)
{
    server.answer("/js.abr", Answer{200, "script"});
    server.answer("/old", Answer{301, {}, "/moved"});
    server.answer("/moved", Answer{302, {}, server.url("/js.abr").toLatin1()});
    TUrlIndy client = quietClient();
    ASSERT_TRUE(client.GetUrl(server.url("/old"))) << client.lastError().toStdString();
    EXPECT_EQ(client.ReturnUrl(), "script");
}

TEST_F(UrlIndyTest, FailedFetchesLeaveNothing)
{
    server.answer("/loop", Answer{302, {}, "/loop"});
    server.answer("/to-http", Answer{302, {}, "http://localhost:1/js.abr"});
    server.answer("/missing", Answer{404, "not here"});
    server.answer("/empty", Answer{200, {}});
    server.answer("/hang", Answer{200, {}, {}, true});
    server.answer("/huge", Answer{200, {}, {}, false, TUrlIndy::kMaxBodyBytes + 1});
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedUrl = QString("https://localhost:%1/js.abr").arg(closed.serverPort());
    closed.close();

    struct Case
    {
        const char *name;
        QString url;
        QString error; // part of the reason
    };
    const Case cases[] = {
        {"redirect loop", server.url("/loop"), ""},
        {"redirect to http", server.url("/to-http"), ""},
        {"status 404", server.url("/missing"), ""},
        {"empty body", server.url("/empty"), "<none>"},
        {"no answer", server.url("/hang"), "Tempo esgotado"},
        {"huge body", server.url("/huge"), "maior"},
        {"closed port", closedUrl, ""},
        {"plain http", "http://localhost/js.abr", "HTTPS"},
        {"no address", "", "inválido"},
        {"not an address", "https://", "inválido"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TUrlIndy client = quietClient();
        // Generous except where the time-out itself is tested: the machine may be loaded.
        client.TimeOut = c.error.startsWith("Tempo") ? 2 : 60;
        EXPECT_FALSE(client.GetUrl(c.url));
        EXPECT_TRUE(client.ReturnUrl().isEmpty());
        if (c.error == "<none>")
            EXPECT_TRUE(client.lastError().isEmpty());
        else
            EXPECT_TRUE(client.lastError().contains(c.error) && !client.lastError().isEmpty())
                << client.lastError().toStdString();
    }
    // The loop ends, long before Qt's own limit of 50. Under load Qt once sent a hop of the
    // loop again (8 requests where 7 were expected), so a hop may count twice.
    EXPECT_LE(server.hits("/loop"), 2 * (TUrlIndy::kMaxRedirects + 2));
    EXPECT_GE(server.hits("/loop"), 2);
}

TEST_F(UrlIndyTest, UntrustedCertificateFails)
{
    TestHttpsServer untrusted(TestHttpsServer::Certificate::Untrusted);
    untrusted.answer("/js.abr", Answer{200, "script"});
    TUrlIndy client = quietClient();
    EXPECT_FALSE(client.GetUrl(untrusted.url("/js.abr")));
    EXPECT_TRUE(client.ReturnUrl().isEmpty());
    EXPECT_FALSE(client.lastError().isEmpty());
    EXPECT_EQ(untrusted.hits("/js.abr"), 0);

    // Without the test CA the otherwise good server is not trusted either.
    TUrlIndy::setExtraCaCertificatesForTesting({});
    server.answer("/js.abr", Answer{200, "script"});
    EXPECT_FALSE(client.GetUrl(server.url("/js.abr")));
    EXPECT_EQ(server.hits("/js.abr"), 0);
}

TEST_F(UrlIndyTest, ErrorsAreShownOnlyWhenAsked)
{
    RecordingPrompt prompt;
    TUrlIndy client;
    EXPECT_FALSE(client.GetUrl("http://localhost/js.abr"));
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(prompt.messages()[0].kind, UserPrompt::Kind::Warning);
    EXPECT_EQ(prompt.messages()[0].text, "Erro HTTP GET (js.abr) " + client.lastError());

    client.ShowException = false;
    EXPECT_FALSE(client.GetUrl(server.url("/missing")));
    EXPECT_EQ(prompt.messages().size(), 1);
}
} // namespace
