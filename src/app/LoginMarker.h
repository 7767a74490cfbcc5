#pragma once

#include <QString>

// The mark of a browser profile that holds a WhatsApp login: a small file the gateway writes into
// the profile folder ("Path Defines"/"Cache") when the engine reaches the logged-in state, and
// removes once the profile has lost that login (the page shows a QR code, the phone ended the
// session, a logout). Chromium keeps the login itself in the page's storage, whose layout is
// not ours to read; the mark is our own record of it. It lives inside the profile, so deleting
// the profile (the logout's restart, or by hand) forgets the mark with the login.
class LoginMarker
{
public:
    static inline const QString kFileName = QStringLiteral("whatsapp-logado");

    explicit LoginMarker(QString profileFolder);
    // The mark of the browser runtime's profile.
    static LoginMarker ofProfile();

    QString path() const;
    bool present() const;
    // Writes the mark (with the time, for a person who looks), once; errors are ignored: without
    // the mark a restart only waits for a client's login, as before.
    void mark() const;
    void clear() const;

private:
    QString m_profileFolder;
};
