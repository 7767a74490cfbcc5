#pragma once

#include "model/TClassPadraoString.h"

// Whether a message was delivered, as the page reports it.
class TResponseIsDelivered : public TClassPadraoString
{
public:
    TResponseIsDelivered();
    explicit TResponseIsDelivered(const QString &text);

    QString className() const override { return QStringLiteral("TResponseIsDelivered"); }
};
