/*
 * Declares a payload of four text fields whose static table matches JSON names without regard to
 * case, though "ID" is written back as "iD".
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// One button of a button message.
class TButtonsClass : public TMappedClass<TButtonsClass, TClassPadrao>
{
public:
    QString ID;
    QString DisplayText;
    QString Subtype;
    QString SelectionId;

    TButtonsClass();
    explicit TButtonsClass(const QString &text);
    ~TButtonsClass() override;

    QString className() const override { return QStringLiteral("TButtonsClass"); }
    static const jsonmap::FieldTable<TButtonsClass> &fields();
};
