/*
 * Checks a user name and password against the configured pair by comparing SHA-256 digests; the
 * constructor computes the configured ones once.
 */
#include "rest/auth/TokenCredentials.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

// The initialisers read m_settings because settings has been moved from. The user name is lowered
// here and in check, so its case does not matter, while the password's does.
TokenCredentials::TokenCredentials(TokenLoginSettings settings)
    : m_settings(std::move(settings)), m_usuario(digest(m_settings.usuario.toLower())),
      m_senha(digest(m_settings.senha)),
      m_usable(!m_settings.usuario.isEmpty() && !m_settings.senha.isEmpty())
{
}

TokenCredentials::Digest TokenCredentials::digest(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    Digest out;
    SHA256(reinterpret_cast<const unsigned char *>(bytes.constData()),
           static_cast<size_t>(bytes.size()), out.data());
    return out;
}

TokenCredentials::Outcome TokenCredentials::check(const QString &usuario,
                                                  const QString &senha) const
{
    if (usuario.isEmpty() || senha.isEmpty())
        return Outcome::Missing;
    // Digests of equal length, compared without an early exit.
    const Digest u = digest(usuario.toLower()), p = digest(senha);
    const bool userOk = CRYPTO_memcmp(u.data(), m_usuario.data(), u.size()) == 0;
    const bool passwordOk = CRYPTO_memcmp(p.data(), m_senha.data(), p.size()) == 0;
    // Both comparisons have already run, so timing does not tell which one failed. m_usable
    // refuses every pair while the configured name or password is empty.
    return userOk && passwordOk && m_usable ? Outcome::Accepted : Outcome::Wrong;
}
