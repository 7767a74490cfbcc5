/*
 * Holds a group member's identifier and admin flags, which are tied to JSON by the table that
 * fields() returns.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// One member of a group.
class TParticipantsClass : public TMappedClass<TParticipantsClass, TClassPadrao>
{
public:
    QString id;
    // The two flags are independent: nothing here sets one from the other, so test both where
    // either kind of admin will do.
    bool isAdmin = false;
    bool isSuperAdmin = false;

    TParticipantsClass();
    explicit TParticipantsClass(const QString &text);
    ~TParticipantsClass() override;

    QString className() const override { return QStringLiteral("TParticipantsClass"); }
    static const jsonmap::FieldTable<TParticipantsClass> &fields();
};
