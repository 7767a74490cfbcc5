#include "browser/console/TStreamedScript.h"

QString TStreamedScript::whole() const
{
    TStreamedValue copy = value;
    QString out = script;
    out.replace(marker, copy.pieces());
    return out;
}

// The marker sits inside a string literal: the literal is closed, the value appended and the
// literal reopened, so the string keeps what stood before and after the marker.
QString TStreamedScript::withExpression(const QString &expression) const
{
    QString out = script;
    out.replace(marker, QStringLiteral("\"+") + expression + QStringLiteral("+\""));
    return out;
}
