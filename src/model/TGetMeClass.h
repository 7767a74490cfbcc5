/*
 * Declares the account data as a flat set of values plus two owned child objects, phone and
 * status.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"
#include "model/TPhoneClass.h"
#include "model/TResponseStatusMessage.h"

#include <memory>

// The account's own data.
class TGetMeClass : public TMappedClass<TGetMeClass, TClassPadrao>
{
public:
    int battery = 0;
    QString locate;
    QString lc;
    QString serverToken;
    bool plugged = false;
    QString pushname;
    QString lg;
    QString me;
    // This pointer and status can be null in a default-built object, so test them before use.
    std::unique_ptr<TPhoneClass> phone;
    std::unique_ptr<TResponseStatusMessage> status;

    TGetMeClass();
    explicit TGetMeClass(const QString &text);
    ~TGetMeClass() override;

    QString className() const override { return QStringLiteral("TGetMeClass"); }
    static const jsonmap::FieldTable<TGetMeClass> &fields();
};
