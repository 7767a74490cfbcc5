#include "app/ProtectedSettings.h"
#include "app/TControllerConfigSSL.h"
#include "app/Variaveis.h"
#include "bot/TBotSettings.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
struct ProtectedCase
{
    const char *section;
    const char *key;
};

// Every key that holds a password or a key.
const ProtectedCase kProtectedKeys[] = {
    {"Configuracao SSL", "SSLPrivateKeyPassword"},
    {"Configuracao Token", "Senha"},
    {"Configuracao Token", "ChaveAssinatura"},
    {"Config NetWork", "ProxyPassword"},
    {"Configuracao Bot", "SenhaADM"},
    {"Configuracao Webhook", "Segredo"},
    {"Configuracao Webhook 3", "Segredo"},
};
} // namespace

TEST(ProtectedSettings, KnowsEveryKeyThatHoldsASecret)
{
    const IniFile ini =
        IniFile::fromBytes("[Configuracao Webhook]\nURL=x\n[Configuracao Webhook 3]\n"
                           "[Configuracao Webhooks]\nSegredo=not a target\n");
    QStringList names;
    for (const auto &k : ProtectedSettings::keysIn(ini))
        names << k.section + '/' + k.key;
    QStringList expected;
    for (const auto &k : kProtectedKeys)
        expected << QString(k.section) + '/' + k.key;
    EXPECT_EQ(names, expected);
}

TEST(ProtectedSettings, EveryPlainValueIsSealedInPlaceAndStillReadsTheSame)
{
    for (const auto &k : kProtectedKeys) {
        SCOPED_TRACE(std::string(k.section) + " " + k.key);
        TestFolder folder;
        const QString sealedBefore = SecretBox::protect("já protegida");
        folder.write("Config.ini", QString("; mantido\n[%1]\n%2 = plain-%2 com espaço\n"
                                           "[Outra]\n%2=não é segredo\n[Configuracao Bot]\n"
                                           "Simultaneos=3\n[Configuracao Token]\nUsuario=eu\n"
                                           "IdUsuario=%3\n")
                                       .arg(k.section, k.key, sealedBefore)
                                       .toUtf8());
        const QStringList done = ProtectedSettings::protectPlainValues();
        EXPECT_EQ(done, QStringList(QString("[%1] %2").arg(k.section, k.key)));
        const QByteArray bytes = folder.read("Config.ini");
        EXPECT_FALSE(bytes.contains(QByteArray("plain-") + k.key)) << bytes.toStdString();
        const IniFile ini = IniFile::fromBytes(bytes);
        const QString stored = ini.value(k.section, k.key).value_or(QString());
        EXPECT_TRUE(SecretBox::isProtected(stored));
        EXPECT_EQ(SecretBox::unprotect(stored), QString("plain-") + k.key + " com espaço");
        // What is not a secret, and the rest of the file, stays as it was.
        EXPECT_EQ(ini.value("Outra", k.key), QString("não é segredo"));
        EXPECT_TRUE(bytes.startsWith("; mantido\n"));
        EXPECT_EQ(ini.value("Configuracao Token", "IdUsuario"), sealedBefore);
        // A second start finds nothing to do.
        EXPECT_TRUE(ProtectedSettings::protectPlainValues().isEmpty());
        EXPECT_EQ(folder.read("Config.ini"), bytes);
    }
}

TEST(ProtectedSettings, TheOwnersReadThePlainPasswordBack)
{
    TestFolder folder;
    folder.write("Config.ini", "[Configuracao SSL]\nsslprivatekeypassword=chave ssl\n"
                               "[Configuracao Bot]\nSenhaADM=Qvt314650\n");
    ProtectedSettings::protectPlainValues();
    TControllerConfigSSL::LerConfig();
    EXPECT_EQ(Variaveis::SenhaChavePrivada(), "chave ssl");
    EXPECT_EQ(TBotSettings::Ler().SenhaADM, "Qvt314650");
    // The key keeps the spelling it had.
    EXPECT_TRUE(folder.read("Config.ini").contains("\nsslprivatekeypassword=enc:v1:"));
}

TEST(ProtectedSettings, WithoutAUsableKeyTheFileIsLeftAndNoPasswordIsLogged)
{
    TestFolder folder;
    folder.write("not-a-folder", "a file where the key folder should be");
    const QString previous =
        SecretBox::setKeyFilePathForTesting(folder.file("not-a-folder/secret.key"));
    const QByteArray before = "[Configuracao Bot]\nSenhaADM=segredo-do-bot\n";
    folder.write("Config.ini", before);
    EXPECT_TRUE(ProtectedSettings::protectPlainValues().isEmpty());
    SecretBox::setKeyFilePathForTesting(previous);
    EXPECT_EQ(folder.read("Config.ini"), before);
    const QStringList logs = QDir(folder.file("LogsErro")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QByteArray log = folder.read("LogsErro/" + logs[0]);
    EXPECT_TRUE(log.contains("ProtectedSettings")) << log.toStdString();
    EXPECT_FALSE(log.contains("segredo-do-bot"));
}
