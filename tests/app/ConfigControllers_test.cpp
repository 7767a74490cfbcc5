#include "app/SomenteDigitos.h"
#include "app/TControllerConfigSSL.h"
#include "app/TControllerConfigServer.h"
#include "app/Variaveis.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
void setValues(int port, bool ssl, const QString &cert, const QString &key, const QString &password)
{
    Variaveis::setPortaServidor(port);
    Variaveis::setUsarSSL(ssl);
    Variaveis::setArquivoCertificado(cert);
    Variaveis::setArquivoChavePrivada(key);
    Variaveis::setSenhaChavePrivada(password);
}

// An ASSERT leaves only this helper, not the calling test, so the caller's checks still run after
// a failure here.
void readBoth()
{
    ASSERT_TRUE(TControllerConfigSSL::LerConfig());
    ASSERT_TRUE(TControllerConfigServer::LerConfig());
}

// The stored password is random; the rest of the file must match byte for byte.
QString passwordLine(const QByteArray &file)
{
    const auto m =
        QRegularExpression("SSLPrivateKeyPassword=([^\r\n]*)").match(QString::fromUtf8(file));
    return m.hasMatch() ? m.captured(1) : QString();
}

std::string withoutPassword(QByteArray file)
{
    const QByteArray stored = passwordLine(file).toUtf8();
    // Without a stored password there is nothing to mask, and the text is compared as it stands.
    if (!stored.isEmpty())
        file.replace(stored, "<sealed>");
    return file.toStdString();
}
} // namespace

TEST(ConfigControllers, MissingOrGarbageFileGivesDefaults)
{
    const QByteArray files[] = {
        "",
        QByteArray("\xff\xfe\0garbage\n[[[\n=\n", 17),
        "[Configuracao Server]\nServer Port=abc\n[Configuracao SSL]\nSSLUsarSSL=yes\n",
    };
    for (const QByteArray &content : files) {
        TestFolder folder;
        if (!content.isEmpty())
            folder.write("Config.ini", content);
        setValues(1, true, "c", "k", "p");
        readBoth();
        EXPECT_EQ(Variaveis::PortaServidor(), 2023) << content.toStdString();
        EXPECT_FALSE(Variaveis::UsarSSL());
        EXPECT_EQ(Variaveis::ArquivoCertificado(), "");
        EXPECT_EQ(Variaveis::ArquivoChavePrivada(), "");
        EXPECT_EQ(Variaveis::SenhaChavePrivada(), "");
    }
}

TEST(ConfigControllers, ReadsValuesWithWindowsRules)
{
    struct Case
    {
        const char *port;
        int expectedPort;
        const char *ssl;
        bool expectedSsl;
    };
    // Spaces around a port are dropped, but "80x" is refused whole and gives 2023, not 80. "0" is
    // a valid port, and a number too large for an int falls back to 2023. For SSL a number other
    // than 0 means true, so -1 and 2 count, while "x" and an empty value mean false.
    const Case cases[] = {{"8080", 8080, "1", true}, {" 443 ", 443, "0", false},
                          {"", 2023, "-1", true},    {"80x", 2023, "2", true},
                          {"0", 0, "x", false},      {"99999999999", 2023, "", false}};
    for (const auto &c : cases) {
        TestFolder folder;
        // Section and key are in lower case here, so the match must ignore case. The two spaces
        // before "=" in SSLPrivateKeyFile are the spelling that SalvarConfig also writes.
        folder.write("Config.ini",
                     QByteArray("[configuracao server]\r\nserver port=") + c.port +
                         "\r\n[Configuracao SSL]\r\nSSLUsarSSL=" + c.ssl +
                         "\r\nSSLCertFile=/etc/c.pem\r\nSSLPrivateKeyFile  =/etc/k.pem\r\n"
                         "SSLPrivateKeyPassword=plain pass\r\n");
        readBoth();
        EXPECT_EQ(Variaveis::PortaServidor(), c.expectedPort) << c.port;
        EXPECT_EQ(Variaveis::UsarSSL(), c.expectedSsl) << c.ssl;
        EXPECT_EQ(Variaveis::ArquivoCertificado(), "/etc/c.pem");
        EXPECT_EQ(Variaveis::ArquivoChavePrivada(), "/etc/k.pem");
        EXPECT_EQ(Variaveis::SenhaChavePrivada(), "plain pass");
    }
}

TEST(ConfigControllers, SavesExactKeysIntoANewFile)
{
    TestFolder folder;
    setValues(0, true, "/c.pem", "/k.pem", "s3nha");
    EXPECT_TRUE(TControllerConfigServer::SalvarConfig());
    EXPECT_TRUE(TControllerConfigSSL::SalvarConfig());
    const QByteArray file = folder.read("Config.ini");
    // The server section comes first because it was saved first. A new file gets plain line feeds,
    // and port 0 is written as it is, not replaced by the default.
    EXPECT_EQ(withoutPassword(file), "[Configuracao Server]\nServer Port=0\n\n"
                                     "[Configuracao SSL]\nSSLCertFile=/c.pem\n"
                                     "SSLPrivateKeyFile  =/k.pem\n"
                                     "SSLPrivateKeyPassword=<sealed>\nSSLUsarSSL=1\n");
    EXPECT_TRUE(SecretBox::isProtected(passwordLine(file)));
    EXPECT_FALSE(file.contains("s3nha"));

    // Overwritten so that the values checked next can only come from the file.
    setValues(1, true, "x", "y", "z");
    readBoth();
    EXPECT_EQ(Variaveis::PortaServidor(), 0);
    EXPECT_TRUE(Variaveis::UsarSSL());
    EXPECT_EQ(Variaveis::ArquivoCertificado(), "/c.pem");
    EXPECT_EQ(Variaveis::ArquivoChavePrivada(), "/k.pem");
    EXPECT_EQ(Variaveis::SenhaChavePrivada(), "s3nha");
}

TEST(ConfigControllers, SaveReplacesOwnKeysAndKeepsEverythingElse)
{
    TestFolder folder;
    // CRLF line ends, a comment, an unknown key and foreign sections are all there to be
    // preserved; the two certificate keys are absent, so saving has to add them.
    folder.write("Config.ini", "; gerado no Windows\r\n[Informacao]\r\nVersao=1\r\n\r\n"
                               "[Configuracao SSL]\r\nSSLUsarSSL=1\r\nOutra=fica\r\n"
                               "SSLPrivateKeyPassword=antiga\r\n\r\n"
                               "[Configuracao Server]\r\nServer Port=9000\r\n\r\n"
                               "[Path Defines]\r\nCache=cache\r\n");
    readBoth();
    EXPECT_EQ(Variaveis::SenhaChavePrivada(), "antiga") << "a plain value is the password";
    Variaveis::setPortaServidor(8443);
    Variaveis::setUsarSSL(false);
    EXPECT_TRUE(TControllerConfigServer::SalvarConfig());
    EXPECT_TRUE(TControllerConfigSSL::SalvarConfig());

    const QByteArray file = folder.read("Config.ini");
    // Existing keys change in place, and missing ones go to the end of their section, before the
    // blank line. The new lines take the file's CRLF.
    EXPECT_EQ(withoutPassword(file),
              "; gerado no Windows\r\n[Informacao]\r\nVersao=1\r\n\r\n"
              "[Configuracao SSL]\r\nSSLUsarSSL=0\r\nOutra=fica\r\n"
              "SSLPrivateKeyPassword=<sealed>\r\nSSLCertFile=\r\nSSLPrivateKeyFile  =\r\n\r\n"
              "[Configuracao Server]\r\nServer Port=8443\r\n\r\n"
              "[Path Defines]\r\nCache=cache\r\n");
    EXPECT_FALSE(file.contains("antiga")) << "the plain password is rewritten protected";
    // Cleared first, so the old password can only return by opening the sealed value.
    Variaveis::setSenhaChavePrivada("");
    readBoth();
    EXPECT_EQ(Variaveis::SenhaChavePrivada(), "antiga");
}

TEST(ConfigControllers, UndecryptablePasswordReadsEmptyAndIsLogged)
{
    TestFolder folder;
    setValues(2023, true, "/c.pem", "/k.pem", "segredo");
    TControllerConfigSSL::SalvarConfig();
    // Another user's key: the value can no longer be opened.
    SecretBox::setKeyFilePathForTesting(folder.file("other/secret.key"));
    SecretBox::protect("x");

    readBoth();
    EXPECT_EQ(Variaveis::SenhaChavePrivada(), "");
    // One unreadable value must not spoil the rest of the section.
    EXPECT_EQ(Variaveis::ArquivoCertificado(), "/c.pem");
    const QStringList logs = QDir(folder.file("LogsErro")).entryList(QDir::Files);
    // Exactly one log entry is expected, although readBoth runs two controllers: only the SSL
    // section holds a password.
    ASSERT_EQ(logs.size(), 1);
    const QByteArray log = folder.read("LogsErro/" + logs[0]);
    EXPECT_TRUE(log.contains("Objeto...............: SecretBox\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("segredo"));
}

TEST(ConfigControllers, FailedSaveThrowsAndLeavesTheFileAlone)
{
    TestFolder folder;
    const QByteArray before = "[Configuracao SSL]\nSSLCertFile=/old.pem\n";
    folder.write("Config.ini", before);

    // No usable key: the password is never written in clear.
    const QString shared = folder.file("shared");
    // The folder is writable by everyone, which is what makes a key inside it unusable.
    QDir().mkpath(shared);
    ::chmod(shared.toLocal8Bit().constData(), 0777);
    SecretBox::setKeyFilePathForTesting(shared + "/secret.key");
    setValues(2023, true, "/new.pem", "/k.pem", "segredo");
    EXPECT_THROW(TControllerConfigSSL::SalvarConfig(), std::runtime_error);
    // The certificate path had changed too, so equal bytes show that the save wrote nothing at
    // all, not just no password.
    EXPECT_EQ(folder.read("Config.ini"), before);

    // A line break would add keys of its own to the file.
    SecretBox::setKeyFilePathForTesting(folder.file("keys/secret.key"));
    // The key path was made usable first, so the exception comes from the value; its type also
    // differs from the one for a missing key.
    Variaveis::setArquivoCertificado("/a.pem\n[Configuracao Server]\nServer Port=1");
    EXPECT_THROW(TControllerConfigSSL::SalvarConfig(), std::invalid_argument);
    EXPECT_EQ(folder.read("Config.ini"), before);

    // The server settings hold no password, so this failure comes from the missing folder, not
    // from the key.
    IniStore::setFilePathForTesting(folder.file("no/such/dir/Config.ini"));
    EXPECT_THROW(TControllerConfigServer::SalvarConfig(), std::runtime_error);
    // Clears the override, which is static and would otherwise reach later tests.
    IniStore::setFilePathForTesting({});
}

TEST(SomenteDigitos, LetsOnlyDigitsAndEditingKeysThrough)
{
    for (const char16_t key : {u'0', u'5', u'9', u'\b', u'\t', u'\r', u'\0'})
        EXPECT_EQ(SomenteDigitos(QChar(key)), QChar(key)) << int(key);
    // '/' and ':' are the direct neighbours of '0' and '9', so they catch a range that is off by
    // one. The last entry is an Arabic-Indic digit, which Unicode counts as a digit but which must
    // be refused. A line feed is refused although a carriage return passes.
    for (const char16_t key : {u'a', u' ', u'-', u'+', u'\n', u'/', u':', u'\x16', u'\u0663'})
        EXPECT_EQ(SomenteDigitos(QChar(key)), QChar(0)) << int(key);
}

// "Endereco" chooses the listen address; missing or blank is every IPv4 address, as before.
// The value is checked when the server starts, not here.
TEST(ConfigControllers, ListenAddressDefaultsToEveryIpv4Address)
{
    TestFolder folder;
    const std::pair<QByteArray, QString> cases[] = {
        {"", QStringLiteral("0.0.0.0")},
        {"[Configuracao Server]\nEndereco=\n", QStringLiteral("0.0.0.0")},
        {"[Configuracao Server]\nEndereco= 127.0.0.1 \n", QStringLiteral("127.0.0.1")},
        {"[Configuracao Server]\nEndereco=::\n", QStringLiteral("::")},
        {"[Configuracao Server]\nEndereco=nao-e-ip\n", QStringLiteral("nao-e-ip")},
    };
    for (const auto &[file, expected] : cases) {
        Variaveis::setEnderecoServidor(QStringLiteral("sobra de antes"));
        folder.write("Config.ini", file);
        ASSERT_TRUE(TControllerConfigServer::LerConfig());
        EXPECT_EQ(Variaveis::EnderecoServidor(), expected) << file.toStdString();
    }
    // The settings window saves the port only: the address stays as the file has it.
    folder.write("Config.ini", "[Configuracao Server]\nEndereco=::1\n");
    Variaveis::setPortaServidor(3000);
    ASSERT_TRUE(TControllerConfigServer::SalvarConfig());
    EXPECT_EQ(
        IniStore::readString(QStringLiteral("Configuracao Server"), QStringLiteral("Endereco")),
        QStringLiteral("::1"));
    Variaveis::setEnderecoServidor(Variaveis::kEnderecoPadrao);
}
