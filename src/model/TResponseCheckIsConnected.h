/*
 * Holds the answer to a connection check as one bool.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// Whether the phone is connected.
class TResponseCheckIsConnected : public TMappedClass<TResponseCheckIsConnected, TClassPadrao>
{
public:
    // False can mean either a reported false or an answer that never set the member; the two
    // cannot be told apart here.
    bool result = false;

    TResponseCheckIsConnected();
    explicit TResponseCheckIsConnected(const QString &text);
    ~TResponseCheckIsConnected() override;

    QString className() const override { return QStringLiteral("TResponseCheckIsConnected"); }
    static const jsonmap::FieldTable<TResponseCheckIsConnected> &fields();
};
