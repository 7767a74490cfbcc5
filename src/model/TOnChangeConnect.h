#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// The page's connection state change; false means the phone connection is lost.
class TOnChangeConnect : public TMappedClass<TOnChangeConnect, TClassPadrao>
{
public:
    bool result = false;

    TOnChangeConnect();
    explicit TOnChangeConnect(const QString &text);
    ~TOnChangeConnect() override;

    QString className() const override { return QStringLiteral("TOnChangeConnect"); }
    static const jsonmap::FieldTable<TOnChangeConnect> &fields();
};
