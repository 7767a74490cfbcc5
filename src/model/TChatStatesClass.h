/*
 * Declares a chat state whose single own member is read and written through fields(), with "name"
 * left to the base.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// One chat state of a presence.
class TChatStatesClass : public TMappedClass<TChatStatesClass, TClassPadrao>
{
public:
    QString mvffg;

    TChatStatesClass();
    explicit TChatStatesClass(const QString &text);
    ~TChatStatesClass() override;

    QString className() const override { return QStringLiteral("TChatStatesClass"); }
    static const jsonmap::FieldTable<TChatStatesClass> &fields();
};
