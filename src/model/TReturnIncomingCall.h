#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// An incoming call: "contact" is the text of the answer's member "result". Nothing else is
// mapped. A text that is JSON but has no "result" raises EResponseRejected.
class TReturnIncomingCall : public TMappedClass<TReturnIncomingCall, TClassPadrao>
{
public:
    QString contact;

    TReturnIncomingCall();
    explicit TReturnIncomingCall(const QString &text);

    QString className() const override { return QStringLiteral("TReturnIncomingCall"); }
    static const jsonmap::FieldTable<TReturnIncomingCall> &fields();
};
