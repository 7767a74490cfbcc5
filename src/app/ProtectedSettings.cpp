#include "app/ProtectedSettings.h"

#include "app/TControllerConfigSSL.h"
#include "app/TVexException.h"
#include "bot/TBotSettings.h"
#include "browser/console/TNetworkSettings.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"
#include "webhook/WebhookSettings.h"

#include <QRegularExpression>
#include <cstdio>

namespace {
// The token login lives above this layer; its section and keys are the ones it documents.
const QString kTokenSection = QStringLiteral("Configuracao Token");

struct Plain
{
    ProtectedSettings::Key where;
    QString spelled; // the key as the file spells it
    QString plain;
    QString sealed;
};

QString spelling(const IniFile &ini, const ProtectedSettings::Key &k)
{
    for (const QString &name : ini.keys(k.section))
        if (name.trimmed().compare(k.key.trimmed(), Qt::CaseInsensitive) == 0)
            return name;
    return k.key;
}

void report(const QString &text)
{
    std::fprintf(stderr, "revivari-zirizavu: %s\n", text.toLocal8Bit().constData());
    LogException(TSenderInfo::plainObject(QStringLiteral("ProtectedSettings"),
                                          QStringLiteral("RevivariZirizavu.ProtectedSettings")),
                 std::runtime_error(text.toStdString()));
}
} // namespace

std::vector<ProtectedSettings::Key> ProtectedSettings::keysIn(const IniFile &ini)
{
    std::vector<Key> keys = {
        {TControllerConfigSSL::kSecao, TControllerConfigSSL::kChaveSenha},
        {kTokenSection, QStringLiteral("Senha")},
        {kTokenSection, QStringLiteral("ChaveAssinatura")},
        {TNetworkSettings::kSection, QStringLiteral("ProxyPassword")},
        {TBotSettings::kSecao, TBotSettings::kChaveSenha},
    };
    // "[Configuracao Webhook]", "[Configuracao Webhook 2]", ...
    const QRegularExpression webhook(
        QStringLiteral("^%1( [0-9]+)?$").arg(QRegularExpression::escape(WebhookSettings::kSection)),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &section : ini.sections())
        if (webhook.match(section.trimmed()).hasMatch())
            keys.push_back({section.trimmed(), QStringLiteral("Segredo")});
    return keys;
}

QStringList ProtectedSettings::protectPlainValues()
{
    const IniFile ini = IniStore::read();
    std::vector<Plain> todo;
    for (const Key &k : keysIn(ini)) {
        const auto value = ini.value(k.section, k.key);
        if (value && !value->isEmpty() && !SecretBox::isProtected(*value))
            todo.push_back({k, spelling(ini, k), *value, {}});
    }
    if (todo.empty())
        return {};
    QStringList done;
    try {
        for (Plain &p : todo)
            p.sealed = SecretBox::protect(p.plain); // before the file is locked
        IniStore::update([&](IniFile &file) {
            for (const Plain &p : todo) {
                // Changed meanwhile (a settings window saved): that value stands.
                if (file.value(p.where.section, p.where.key) != p.plain)
                    continue;
                file.setValue(p.where.section, p.spelled, p.sealed);
                done << QStringLiteral("[%1] %2").arg(p.where.section, p.spelled.trimmed());
            }
        });
    } catch (const std::exception &error) {
        report(QStringLiteral("the passwords typed into Config.ini could not be stored "
                              "protected: %1")
                   .arg(QString::fromLocal8Bit(error.what())));
        return {};
    }
    return done;
}
