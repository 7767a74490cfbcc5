/*
 * Builds a shell walkthrough of the gateway's REST interface from the port, token and account data
 * held in the object. The shared pieces, such as the address and the authorization header, are
 * prepared once and joined into commands that follow the order of a session, from token and login
 * to logout.
 */
#include "support/demo/CurlCommands.h"

#include "app/RestartScript.h"

namespace {
QString quoted(const QString &text)
{
    // Converts to UTF-8 bytes and back because the quoting helper works on bytes; accented text
    // such as "Olá!" survives.
    return QString::fromUtf8(RestartScript::shellQuote(text.toUtf8()));
}
} // namespace

QByteArray CurlCommands::samplePng()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9Q"
                                  "DwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

QStringList CurlCommands::lines() const
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    const QString bearer = " -H " + quoted("Authorization: Bearer " + token);
    // The number goes in without quotes, so it must hold no blanks or shell characters.
    const QString to = " -d destinatario=" + number;
    const QString dataUri = "data:image/png;base64," + QString::fromLatin1(samplePng().toBase64());
    // Base64 text contains no quotes or backslashes, so the data URI fits into the JSON string
    // without escaping.
    const QString json = QStringLiteral(R"({"destinatario":"%1","mensagem":"foto","base64":"%2"})")
                             .arg(number, dataUri);
    // The explanations start with #, which a shell script ignores. With -d, --data-urlencode or -F
    // curl sends a POST by itself, so -X POST appears just where there is no body. The @ before
    // the sample file makes curl upload its content instead of its name.
    return {
        "# a token of your own (the one below is valid for 30 minutes)",
        "curl -s " + url + "GetToken -d usuario=" + user + " -d senha=" + password,
        "# start the WhatsApp login, then fetch the QR code (type scan here to play the phone)",
        "curl -s -X POST " + url + "wautentication" + bearer,
        "curl -s " + url + "wqrcode" + bearer,
        "# once logged in: a text, a file with a caption, a file as Base64",
        "curl -s " + url + "send" + bearer + to + " --data-urlencode " + quoted("mensagem=Olá!"),
        "curl -s " + url + "send" + bearer + " -F destinatario=" + number +
            " -F mensagem=foto -F " + quoted("arquivo=@" + sampleFile),
        "curl -s " + url + "sendBase64" + bearer + " -H 'Content-Type: application/json' -d " +
            quoted(json),
        "# contacts (ask WhatsApp for the list, then read it) and the own number",
        "curl -s -X POST " + url + "prelistacontatos" + bearer,
        "curl -s " + url + "listacontatos" + bearer,
        "curl -s " + url + "meunumero" + bearer,
        "# log out: the gateway restarts with an empty browser profile",
        "curl -s -X POST " + url + "wlogout" + bearer,
    };
}
