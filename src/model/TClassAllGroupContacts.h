#pragma once

#include "model/TResponseObject.h"

#include <QString>

#include <memory>

// The members of a group. Not one of the TClassPadrao family: it keeps only "result", the
// payload as JSON text (the content of a string, the JSON text of any other value).
class TClassAllGroupContacts : public TResponseObject
{
public:
    QString result;

    TClassAllGroupContacts() = default;
    explicit TClassAllGroupContacts(const QString &text);

    static std::unique_ptr<TClassAllGroupContacts> FromJsonString(const QString &text);
    QString ToJsonString() const;

    QString className() const override { return QStringLiteral("TClassAllGroupContacts"); }
};
