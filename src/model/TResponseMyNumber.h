#pragma once

#include "model/TClassPadraoString.h"

// The account's own number: "result" keeps the part of the chat identifier before "@".
class TResponseMyNumber : public TClassPadraoString
{
public:
    TResponseMyNumber();
    explicit TResponseMyNumber(const QString &text);

    QString className() const override { return QStringLiteral("TResponseMyNumber"); }
};
