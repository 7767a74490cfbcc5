/*
 * Gives the contact list a type of its own, so a receiver can tell it from other answers by class.
 */
#pragma once

#include "model/TClassPadraoList.h"
#include "model/TContactClass.h"

// The address book answer.
class TRetornoAllContacts : public TClassPadraoList<TContactClass>
{
public:
    TRetornoAllContacts();
    explicit TRetornoAllContacts(const QString &text);
    ~TRetornoAllContacts() override;

    QString className() const override { return QStringLiteral("TRetornoAllContacts"); }
};
