/*
 * Pairs a status text with the identifier it belongs to; both strings are empty until the JSON
 * fills them.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// A contact's status message.
class TResponseStatusMessage : public TMappedClass<TResponseStatusMessage, TClassPadrao>
{
public:
    QString id;
    QString status;

    TResponseStatusMessage();
    // explicit keeps a plain QString from turning silently into a parsed answer.
    explicit TResponseStatusMessage(const QString &text);
    ~TResponseStatusMessage() override;

    QString className() const override { return QStringLiteral("TResponseStatusMessage"); }
    static const jsonmap::FieldTable<TResponseStatusMessage> &fields();
};
