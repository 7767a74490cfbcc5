#pragma once

#include "browser/console/TNetworkSettings.h"
#include "browser/console/ViewFactory.h"

#include <QString>

// The network settings dialog as ConfigureNetWork drives it: filled, shown modally, read back.
class TNetworkSettingsView
{
public:
    // What the user left in the dialog; the port as typed, since converting it is the caller's
    // part (settings.ProxyPort is not used).
    struct Entry
    {
        TNetworkSettings settings;
        QString portText;
    };

    virtual ~TNetworkSettingsView() = default;

    virtual void fill(const TNetworkSettings &settings) = 0;
    // Shows the dialog modally; true when the user confirmed it.
    virtual bool execute() = 0;
    virtual Entry entry() const = 0;

    using Factory = ViewFactory<TNetworkSettingsView>;
};
