/*
 * Holds a checked identifier with its verdict, under other member names than
 * TResponseCheckIsValidNumber uses.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// The newer number check answer.
class TReturnCheckNumber : public TMappedClass<TReturnCheckNumber, TClassPadrao>
{
public:
    QString id;
    // Starts false, so a number counts as valid only when the answer says so.
    bool valid = false;

    TReturnCheckNumber();
    explicit TReturnCheckNumber(const QString &text);
    ~TReturnCheckNumber() override;

    QString className() const override { return QStringLiteral("TReturnCheckNumber"); }
    static const jsonmap::FieldTable<TReturnCheckNumber> &fields();
};
