// The bot's settings in "Config.ini": defaults, the protected password, values that make no
// sense.

#include "bot/TBotManager.h"
#include "bot/TBotSettings.h"

#include "support/QStringPrinter.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <gtest/gtest.h>

namespace {

// The file holds only another section, so each of the three fields has to come from its built-in
// default.
TEST(TBotSettings, DefaultsWithoutTheSection)
{
    TestFolder folder;
    folder.write("Config.ini", "[Configuracao Server]\nPorta=2023\n");
    const TBotSettings s = TBotSettings::Ler();
    EXPECT_EQ(s.SenhaADM, "Qvt314650");
    EXPECT_EQ(s.Simultaneos, 200);
    EXPECT_EQ(s.TempoInatividade, 300000);
}

TEST(TBotSettings, WrittenProtectedAndReadBackWithoutTouchingOtherSections)
{
    TestFolder folder;
    folder.write("Config.ini", "[Configuracao Server]\nPorta=2023\n");
    TBotSettings s;
    s.SenhaADM = "nova senha";
    s.Simultaneos = 3;
    s.TempoInatividade = 1500;
    s.Gravar();
    const QByteArray arquivo = folder.read("Config.ini");
    EXPECT_FALSE(arquivo.contains("nova senha")) << "the password is never stored in clear";
    EXPECT_TRUE(arquivo.contains("Porta=2023"));
    // readString gives the value as it is stored, while Ler below gives the plain text. Checked
    // together, they show that Gravar seals the password and Ler opens it again.
    EXPECT_TRUE(SecretBox::isProtected(IniStore::readString("Configuracao Bot", "SenhaADM")));
    const TBotSettings lido = TBotSettings::Ler();
    EXPECT_EQ(lido.SenhaADM, "nova senha");
    EXPECT_EQ(lido.Simultaneos, 3);
    EXPECT_EQ(lido.TempoInatividade, 1500);

    // Loading changes no manager by itself; AplicarEm copies the three values into the one it is
    // given.
    TBotManager gestor;
    lido.AplicarEm(gestor);
    EXPECT_EQ(gestor.SenhaADM, "nova senha");
    EXPECT_EQ(gestor.Simultaneos, 3);
    EXPECT_EQ(gestor.TempoInatividade, 1500);
}

TEST(TBotSettings, ValuesThatCannotServeFallBack)
{
    // Each row is the body of the bot section, and a key left out must give its default.
    // Simultaneos keeps any integer shown here, even 0 and -1, and only the text x gives 200.
    // TempoInatividade keeps 1, but 0, -5 and abc give 300000. An empty SenhaADM stays empty; only
    // a missing one gives the built-in password.
    const struct
    {
        const char *linhas;
        const char *senha;
        int simultaneos;
        int tempo;
    } casos[] = {
        // A hand-written password (not protected) is taken as it is.
        {"SenhaADM=escrita\nSimultaneos=0\nTempoInatividade=1\n", "escrita", 0, 1},
        {"SenhaADM=\nSimultaneos=x\nTempoInatividade=abc\n", "", 200, 300000},
        {"TempoInatividade=0\n", "Qvt314650", 200, 300000},
        {"TempoInatividade=-5\nSimultaneos=-1\n", "Qvt314650", -1, 300000},
        // Sealed under a key this user does not have: empty, never the built-in password.
        {"SenhaADM=enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n", "", 200, 300000},
    };
    // A new folder for each row keeps one row's keys from reaching the next.
    for (const auto &c : casos) {
        TestFolder folder;
        folder.write("Config.ini", QByteArray("[Configuracao Bot]\n") + c.linhas);
        const TBotSettings s = TBotSettings::Ler();
        EXPECT_EQ(s.SenhaADM, c.senha) << c.linhas;
        EXPECT_EQ(s.Simultaneos, c.simultaneos) << c.linhas;
        EXPECT_EQ(s.TempoInatividade, c.tempo) << c.linhas;
    }
}

} // namespace
