/*
 * Loads the login settings and fills in what is absent. load() reads the ini section over the
 * built-in defaults, draws a random id or key where none is usable, and writes back only what it
 * drew. A failure to store the new values is reported and the settings are still returned, while a
 * failure of the random generator leaves load() as an exception.
 */
#include "rest/auth/TokenLoginSettings.h"

#include "app/TVexException.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <QByteArray>
#include <cstdio>
#include <openssl/rand.h>
#include <stdexcept>

namespace {

std::uint32_t randomId()
{
    std::uint32_t value = 0;
    while (value == 0) {
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof value) != 1)
            throw std::runtime_error("no random numbers for the token user id");
        // Clears the top bit so the id fits a signed 32-bit integer: 0xffffffff becomes
        // 2147483647. A draw of 0x80000000 becomes 0, which means "no id" here, so the loop draws
        // again.
        value &= 0x7fffffffu;
    }
    return value;
}

// 256 random bits as base64url text; the text itself is the key.
std::string randomKey()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random numbers for the token signing key");
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// Gives 0 for text that is empty, not a number or outside 1 to 2147483647, and load() takes 0 as a
// request for a new id.
std::uint32_t parseId(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok && value > 0 && value <= 0x7fffffff ? static_cast<std::uint32_t>(value) : 0;
}

void report(const std::exception &error)
{
    std::fprintf(stderr, "revivari-zirizavu: token login: %s\n", error.what());
    LogException(TSenderInfo::plainObject(QStringLiteral("TokenLoginSettings"),
                                          QStringLiteral("RevivariZirizavu.TokenLogin"),
                                          QStringLiteral("load")),
                 error);
}

} // namespace

TokenLoginSettings TokenLoginSettings::load()
{
    TVexException::instance(); // a key that cannot be opened reaches the error log as well
    TokenLoginSettings s;
    const IniFile ini = IniStore::read();
    s.usuario = ini.value(kSecao, kChaveUsuario).value_or(kUsuarioPadrao);
    // Without a stored entry the default password from the struct stays in place; a stored one
    // replaces it whatever unprotect yields.
    if (const auto stored = ini.value(kSecao, kChaveSenha))
        s.senha = SecretBox::unprotect(*stored);
    s.idUsuario = parseId(ini.value(kSecao, kChaveIdUsuario).value_or(QString()));
    s.chaveAssinatura =
        SecretBox::unprotect(ini.value(kSecao, kChaveAssinatura).value_or(QString())).toStdString();

    const bool newId = s.idUsuario == 0, newKey = s.chaveAssinatura.empty();
    if (newId)
        s.idUsuario = randomId();
    if (newKey)
        s.chaveAssinatura = randomKey();
    if (!newId && !newKey)
        return s;
    // The key is sealed before the file is touched, so if protect throws, neither new value is
    // written and both last for this run only.
    try {
        const QString sealedKey =
            newKey ? SecretBox::protect(QString::fromStdString(s.chaveAssinatura)) : QString();
        IniStore::update([&](IniFile &file) {
            if (newId)
                file.setValue(kSecao, kChaveIdUsuario, QString::number(s.idUsuario));
            if (newKey)
                file.setValue(kSecao, kChaveAssinatura, sealedKey);
        });
    } catch (const std::exception &error) {
        report(error);
    }
    return s;
}
