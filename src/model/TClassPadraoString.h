#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// A response whose payload is one text, JSON member "result".
class TClassPadraoString : public TMappedClass<TClassPadraoString, TClassPadrao>
{
public:
    QString result;

    TClassPadraoString() = default;
    explicit TClassPadraoString(const QString &text);

    QString className() const override { return QStringLiteral("TClassPadraoString"); }
    static const jsonmap::FieldTable<TClassPadraoString> &fields();
};
