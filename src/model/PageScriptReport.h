#pragma once

#include <QString>
#include <QStringList>

// The last self-check of the page script, as the engine keeps it for /health and /metrics.
struct PageScriptReport
{
    QString version;
    QStringList missing;
};
