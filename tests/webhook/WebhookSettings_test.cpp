/*
 * Covers how webhook targets are read from Config.ini: which URLs are accepted, how numbered
 * sections turn into targets or refusals, and how secrets are stored. The tests write the file
 * through a TestFolder and then call WebhookSettings::load(), which takes no path, so the folder
 * must be set up and filled first. Loading also writes: it puts protected secrets back into the
 * file, which a second load has to be able to open.
 */
#include "support/TestFolder.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"
#include "webhook/WebhookSettings.h"

#include <gtest/gtest.h>

TEST(WebhookSettings, AcceptsHttpsAnywhereAndPlainHttpOnlyToLoopback)
{
    struct Case
    {
        const char *url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.org/hook", true},
        {"https://example.org:8443/a/b?c=d", true},
        {"http://127.0.0.1:8080/hook", true},
        {"http://127.5.6.7/hook", true},
        {"http://localhost/hook", true},
        {"http://[::1]:9000/hook", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"http://example.org/hook", false},
        {"http://10.0.0.1/hook", false},
        {"http://127.0.0.1.example.org/hook", false},
        {"ftp://127.0.0.1/hook", false},
        {"file:///etc/passwd", false},
        {"gopher://127.0.0.1/", false},
        {"example.org/hook", false},
        {"https://", false},
        {"https://exa mple.org/", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebhookSettings::checkUrl(c.url).isEmpty(), c.accepted) << c.url;
}

TEST(WebhookSettings, ReadsEveryNumberedSectionRefusingBadOnesAndKeepingTheOthers)
{
    TestFolder folder;
    // Number 6 is missing on purpose: the search ends at the first gap, so the valid section 7 is
    // not reached. Section 3, present with an empty URL, does not end it, since section 5 is still
    // read.
    folder.write("Config.ini",
                 "[Configuracao Webhook]\nURL=http://127.0.0.1:1/a\n"
                 "Eventos=mensagem, chamada\nTempoLimite=2500\nIdadeMaximaHoras=2\n"
                 "HistoricoDias=3\nHistoricoMaximo=50\n"
                 "[Configuracao Webhook 2]\nURL=http://example.org/b\n"
                 "[Configuracao Webhook 3]\nURL=\n"
                 "[Configuracao Webhook 4]\nURL=https://example.org/d\nEventos=bogus\n"
                 "[Configuracao Webhook 5]\nURL=https://example.org/e\nTempoLimite=x\n"
                 "[Configuracao Webhook 7]\nURL=https://example.org/unreached\n");
    const WebhookSettings s = WebhookSettings::load();
    ASSERT_EQ(s.targets.size(), 2u);
    EXPECT_EQ(s.targets[0].section, "Configuracao Webhook");
    EXPECT_EQ(s.targets[0].eventos, QStringList({"mensagem", "chamada"}));
    EXPECT_EQ(s.targets[0].tempoLimiteMs, 2500);
    EXPECT_TRUE(s.targets[0].wants("chamada"));
    EXPECT_FALSE(s.targets[0].wants("estado"));
    EXPECT_EQ(s.targets[1].section, "Configuracao Webhook 5");
    // An unreadable number ("x") falls back to the default of 10000 ms and does not cost the
    // section its target.
    EXPECT_EQ(s.targets[1].tempoLimiteMs, 10000);
    // Section 5 has no Eventos line, which means no filter, so it wants an event it never named.
    EXPECT_TRUE(s.targets[1].wants("estado"));
    // Hours in the file become milliseconds in memory: 2 * 3600 * 1000 = 7200000.
    EXPECT_EQ(s.idadeMaximaMs, 2 * 3600 * 1000);
    EXPECT_EQ(s.historicoDias, 3);
    EXPECT_EQ(s.historicoMaximo, 50);
    // The section with the empty URL is off, not refused; 2 and 4 are refused with their reason.
    ASSERT_EQ(s.refusals.size(), 2);
    // Refusals keep the order of the sections, and the text names what was wrong so the user can
    // find it.
    EXPECT_TRUE(s.refusals[0].contains("Configuracao Webhook 2")) << s.refusals[0].toStdString();
    EXPECT_TRUE(s.refusals[0].contains("http://example.org/b"));
    EXPECT_TRUE(s.refusals[1].contains("bogus")) << s.refusals[1].toStdString();
}

TEST(WebhookSettings, SecretIsGeneratedOnceAndNeverLeftInClear)
{
    TestFolder folder;
    // The first section has no Segredo and must get a generated one; the second has one typed in
    // as plain text, which must be kept but stored protected.
    folder.write("Config.ini",
                 "[Configuracao Webhook]\nURL=http://127.0.0.1:1/a\n"
                 "[Configuracao Webhook 2]\nURL=http://127.0.0.1:1/b\nSegredo=typed in\n");
    const WebhookSettings first = WebhookSettings::load();
    ASSERT_EQ(first.targets.size(), 2u);
    EXPECT_EQ(first.targets[0].segredo.size(), 64u); // 32 random bytes in hex
    EXPECT_EQ(first.targets[1].segredo, "typed in");
    // Read after load() because loading is what rewrites the file. Neither the typed secret nor
    // the generated one may appear in it.
    const QByteArray file = folder.read("Config.ini");
    EXPECT_FALSE(file.contains("typed in"));
    EXPECT_FALSE(file.contains(QByteArray::fromStdString(first.targets[0].segredo)));
    EXPECT_TRUE(SecretBox::isProtected(IniStore::readString("Configuracao Webhook 2", "Segredo")));

    // The next start reads the same secrets back.
    const WebhookSettings second = WebhookSettings::load();
    // Equal secrets here show that the generated one was saved; a new one at each start would
    // break the receiver's signature check.
    ASSERT_EQ(second.targets.size(), 2u);
    EXPECT_EQ(second.targets[0].segredo, first.targets[0].segredo);
    EXPECT_EQ(second.targets[1].segredo, "typed in");
}

TEST(WebhookSettings, SecretThatCannotBeOpenedRefusesTheTargetInsteadOfSigningWithNothing)
{
    TestFolder folder;
    // The value has the prefix of a protected secret but cannot be opened, so it must not be taken
    // as a typed one.
    folder.write("Config.ini", "[Configuracao Webhook]\nURL=http://127.0.0.1:1/a\n"
                               "Segredo=enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n");
    const WebhookSettings s = WebhookSettings::load();
    EXPECT_TRUE(s.targets.empty());
    ASSERT_EQ(s.refusals.size(), 1);
    EXPECT_TRUE(s.refusals[0].contains("Segredo"));
}
