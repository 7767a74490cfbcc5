#pragma once

#include "rest/auth/TokenLoginSettings.h"

#include <QString>
#include <array>

// "Are these the right user name and password?" for the token login (and any other login that
// shares its account, such as the dashboard's Basic login). The user name matches in any letter
// case, the password exactly; neither comparison takes longer for a closer guess.
class TokenCredentials
{
public:
    enum class Outcome { Missing, Wrong, Accepted };

    explicit TokenCredentials(TokenLoginSettings settings);

    // Missing when either text is empty, otherwise Wrong or Accepted.
    Outcome check(const QString &usuario, const QString &senha) const;
    bool matches(const QString &usuario, const QString &senha) const
    {
        return check(usuario, senha) == Outcome::Accepted;
    }

    const TokenLoginSettings &settings() const { return m_settings; }

private:
    using Digest = std::array<unsigned char, 32>;
    static Digest digest(const QString &text);

    TokenLoginSettings m_settings;
    Digest m_usuario; // of the lower-cased user name
    Digest m_senha;
    bool m_usable; // an empty stored password (unreadable) accepts nobody
};
