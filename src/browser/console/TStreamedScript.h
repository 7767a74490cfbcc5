#pragma once

#include "browser/console/TStreamedValue.h"

#include <QString>

// A script text with a long value left out: every occurrence of marker stands, inside a
// double-quoted script string, for the pieces of value. The page runs the script with the
// value in place, so it receives exactly the text the whole script would have given it.
struct TStreamedScript
{
    QString script;
    QString marker;
    TStreamedValue value;

    // The script with the value written in (for browsers that take scripts only whole).
    QString whole() const;
    // The script with each marker replaced by the script expression that yields the value.
    QString withExpression(const QString &expression) const;
};
