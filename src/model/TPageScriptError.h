#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// A failure inside the page script, reported instead of an answer: the WAPI function that failed
// and why (a missing binding, a refusal of WhatsApp, a bad argument). Built from the inner object.
class TPageScriptError : public TMappedClass<TPageScriptError, TClassPadrao>
{
public:
    QString function;
    QString reason;

    TPageScriptError();
    explicit TPageScriptError(const QString &text);
    ~TPageScriptError() override;

    QString className() const override { return QStringLiteral("TPageScriptError"); }
    static const jsonmap::FieldTable<TPageScriptError> &fields();
};
