#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

#include <QStringList>

// The account's groups, taken apart into lines of identifiers and subjects.
class TRetornoAllGroups : public TMappedClass<TRetornoAllGroups, TClassPadrao>
{
public:
    TRetornoAllGroups();
    explicit TRetornoAllGroups(const QString &text);

    const QStringList &Numbers() const { return m_numbers; }

    QString className() const override { return QStringLiteral("TRetornoAllGroups"); }
    static const jsonmap::FieldTable<TRetornoAllGroups> &fields();

private:
    QStringList m_numbers;
};
