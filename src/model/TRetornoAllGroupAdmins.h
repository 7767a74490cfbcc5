/*
 * Offers the administrators as a read-only list of lines, which the constructor sets from the
 * answer's text.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

#include <QStringList>

// The administrators of a group, taken apart into lines.
class TRetornoAllGroupAdmins : public TMappedClass<TRetornoAllGroupAdmins, TClassPadrao>
{
public:
    TRetornoAllGroupAdmins();
    explicit TRetornoAllGroupAdmins(const QString &text);

    // The reference points into this object, so copy the list to keep it longer than the answer.
    const QStringList &Numbers() const { return m_numbers; }

    QString className() const override { return QStringLiteral("TRetornoAllGroupAdmins"); }
    static const jsonmap::FieldTable<TRetornoAllGroupAdmins> &fields();

private:
    QStringList m_numbers;
};
