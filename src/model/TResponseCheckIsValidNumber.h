/*
 * Pairs a checked number with the verdict on it, so a receiver can match the answer to its
 * question.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// Whether a number is a WhatsApp account.
class TResponseCheckIsValidNumber : public TMappedClass<TResponseCheckIsValidNumber, TClassPadrao>
{
public:
    // False until the JSON says otherwise, so a default object counts as not valid.
    bool result = false;
    QString number;

    TResponseCheckIsValidNumber();
    explicit TResponseCheckIsValidNumber(const QString &text);
    ~TResponseCheckIsValidNumber() override;

    QString className() const override { return QStringLiteral("TResponseCheckIsValidNumber"); }
    static const jsonmap::FieldTable<TResponseCheckIsValidNumber> &fields();
};
