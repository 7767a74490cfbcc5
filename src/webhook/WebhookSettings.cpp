/*
 * Reads the webhook sections and sorts them into usable targets and refusals. For each section
 * load checks the URL, then the event types, and last the secret, keeping the first problem found.
 * Loading can also write: secretOf stores a new secret, or the protected form of a plain one, back
 * into the section.
 */
#include "webhook/WebhookSettings.h"

#include "util/IniStore.h"
#include "util/SecretBox.h"
#include "webhook/WebhookEvent.h"

#include <QHostAddress>
#include <QUrl>
#include <openssl/rand.h>

namespace {

// Gives 64 hex digits from 32 random bytes. If the generator fails it throws, and load turns that
// into a refusal of the target.
QString newSecret()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw SecretBox::Error("no random bytes for a webhook secret");
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex();
}

bool isLoopbackHost(const QString &host)
{
    // Names are not looked up: apart from "localhost", the host must be a literal loopback
    // address.
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// The plain secret of a section; creates or protects the stored form as needed.
QString secretOf(const QString &section, const IniFile &ini, QString &problem)
{
    const QString stored = ini.value(section, "Segredo", {});
    // An already protected secret is never rewritten here. If it cannot be opened, problem is set
    // and the stored value stays as it is.
    if (SecretBox::isProtected(stored)) {
        const QString plain = SecretBox::unprotect(stored);
        if (plain.isEmpty())
            problem = "o \"Segredo\" protegido não pode ser aberto (chave de outro usuário?)";
        return plain;
    }
    // Both a missing and a plain secret end up stored protected, while the caller gets the plain
    // text. An exception on the way is caught in load.
    const QString plain = stored.isEmpty() ? newSecret() : stored;
    IniStore::writeString(section, "Segredo", SecretBox::protect(plain));
    return plain;
}

} // namespace

QString WebhookSettings::sectionName(int index)
{
    // An index of 1 or less gives the plain name, so the first section carries no number.
    return index <= 1 ? kSection : kSection + ' ' + QString::number(index);
}

QString WebhookSettings::checkUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return "endereço inválido";
    const QString scheme = url.scheme().toLower();
    if (scheme == "https")
        return {};
    if (scheme == "http")
        return isLoopbackHost(url.host()) ? QString()
                                          : "http simples só é aceito para 127.0.0.1/localhost";
    return "esquema não aceito (use https)";
}

WebhookSettings WebhookSettings::load()
{
    WebhookSettings s;
    const IniFile ini = IniStore::read();
    const int hours = IniStore::toInteger(ini.value(kSection, "IdadeMaximaHoras", {}), 24);
    // Zero or less falls back to 24 hours, which is 86,400,000 ms. Widening before multiplying
    // matters, since 597 hours already exceed a 32-bit int.
    s.idadeMaximaMs = std::int64_t(hours > 0 ? hours : 24) * 3600 * 1000;
    // Negative values become 0 here, and 0 itself is kept instead of falling back to the default.
    s.historicoDias = std::max(0, IniStore::toInteger(ini.value(kSection, "HistoricoDias", {}), 7));
    s.historicoMaximo =
        std::max(0, IniStore::toInteger(ini.value(kSection, "HistoricoMaximo", {}), 10000));

    // A gap in the numbering ends the search: with sections 1, 2 and 4, the last is not read. A
    // section with a blank URL is passed over without a refusal and the search goes on.
    for (int index = 1; ini.hasSection(sectionName(index)); ++index) {
        const QString section = sectionName(index);
        const QString url = ini.value(section, "URL", {}).trimmed();
        if (url.isEmpty())
            continue;
        QString problem = checkUrl(url);
        WebhookTarget target;
        target.section = section;
        target.url = url.toStdString();
        for (const QString &tipo : ini.value(section, "Eventos", {}).split(',')) {
            // Entries are trimmed, lowercased and skipped when blank: " Chamada, ,erro" gives
            // "chamada" and "erro".
            const QString t = tipo.trimmed().toLower();
            if (t.isEmpty())
                continue;
            if (!WebhookEvent::isType(t) && problem.isEmpty())
                problem = "tipo de evento desconhecido \"" + t + "\"";
            target.eventos << t;
        }
        const int timeout = IniStore::toInteger(ini.value(section, "TempoLimite", {}), 10000);
        target.tempoLimiteMs = timeout > 0 ? timeout : 10000;
        // The secret comes last so that a section already refused does not cause a write to the
        // file.
        if (problem.isEmpty()) {
            try {
                target.segredo = secretOf(section, ini, problem).toStdString();
            } catch (const std::exception &error) {
                problem = QString("o \"Segredo\" não pode ser guardado protegido: ") + error.what();
            }
        }
        if (!problem.isEmpty()) {
            s.refusals
                << QString("Webhook [%1] recusado: %2 (URL \"%3\")").arg(section, problem, url);
            continue;
        }
        s.targets.push_back(std::move(target));
    }
    return s;
}
