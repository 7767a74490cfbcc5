/*
 * Declares a message key made of plain values with no child objects, so a default-built one has
 * empty texts and fromMe false.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// The key of the last message received in a chat.
class TLastReceivedKeyClass : public TMappedClass<TLastReceivedKeyClass, TClassPadrao>
{
public:
    QString _serialized;
    bool fromMe = false;
    QString id;
    QString remote;

    TLastReceivedKeyClass();
    explicit TLastReceivedKeyClass(const QString &text);
    ~TLastReceivedKeyClass() override;

    QString className() const override { return QStringLiteral("TLastReceivedKeyClass"); }
    static const jsonmap::FieldTable<TLastReceivedKeyClass> &fields();
};
