/*
 * Describes a phone as a set of strings that start empty, with the member names doubling as the
 * JSON names in the field table.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// The phone the account runs on.
class TPhoneClass : public TMappedClass<TPhoneClass, TClassPadrao>
{
public:
    QString device_manufacturer;
    QString device_model;
    QString os_build_number;
    QString os_version;
    // Text rather than a number, so a code such as "05" can keep its leading zero.
    QString mnc;
    QString mcc;
    QString wa_version;

    TPhoneClass();
    explicit TPhoneClass(const QString &text);
    ~TPhoneClass() override;

    QString className() const override { return QStringLiteral("TPhoneClass"); }
    static const jsonmap::FieldTable<TPhoneClass> &fields();
};
