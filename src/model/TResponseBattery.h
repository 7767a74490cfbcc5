/*
 * Keeps the battery answer as text, not as a number, so a caller that wants to compare levels must
 * convert it first.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// The battery level answer.
class TResponseBattery : public TMappedClass<TResponseBattery, TClassPadrao>
{
public:
    QString result;

    TResponseBattery();
    explicit TResponseBattery(const QString &text);
    ~TResponseBattery() override;

    QString className() const override { return QStringLiteral("TResponseBattery"); }
    static const jsonmap::FieldTable<TResponseBattery> &fields();
};
