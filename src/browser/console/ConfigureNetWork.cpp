#include "browser/console/ConfigureNetWork.h"

#include "browser/console/TNetworkSettingsView.h"
#include "util/TEngineTexts.h"
#include "util/UserPrompt.h"

#include <exception>

namespace {
void warn(const QString &text)
{
    UserPrompt::instance().message(UserPrompt::Kind::Warning, EngineText(TXT_LAN_SETTINGS), text);
}

// The entry as settings, or the reason it cannot be used.
std::optional<TNetworkSettings> settingsFrom(const TNetworkSettingsView::Entry &entry, QString &why)
{
    TNetworkSettings settings = entry.settings;
    bool ok = false;
    settings.ProxyPort = entry.portText.toInt(&ok);
    if (!ok) {
        why = QStringLiteral("'%1' is not a valid integer value").arg(entry.portText);
        return std::nullopt;
    }
    why = settings.problem();
    if (!why.isEmpty())
        return std::nullopt;
    return settings;
}
} // namespace

bool ConfigureNetWork(const TApplyNetworkSettings &apply)
{
    const auto dialog = TNetworkSettingsView::Factory::create();
    if (!dialog)
        return true;
    dialog->fill(TNetworkSettings::current().value_or(TNetworkSettings{}));
    if (!dialog->execute())
        return true;

    QString why;
    const auto settings = settingsFrom(dialog->entry(), why);
    if (!settings) {
        warn(why);
        return false;
    }
    TNetworkSettings::setCurrent(*settings);
    try {
        if (apply)
            apply(*settings);
        settings->save();
    } catch (const std::exception &e) {
        warn(QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        warn(QStringLiteral("the network settings could not be applied"));
        return false;
    }
    return true;
}
