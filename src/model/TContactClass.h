/*
 * Declares a contact whose plain fields sit beside one owned thumbnail object, all mapped by name
 * through fields().
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"
#include "model/TProfilePicThumbObjClass.h"

#include <QStringList>
#include <memory>

// One contact of the address book.
class TContactClass : public TMappedClass<TContactClass, TClassPadrao>
{
public:
    QString id;
    // Not the inherited Name: C++ tells the two apart by case, and JSON "name" fills this one.
    QString name;
    QString pushname;
    QString type;
    QString verifiedName;
    QString msgs;
    bool statusMute = false;
    QString sectionHeader;
    QStringList labels;
    QString formattedName;
    bool isMe = false;
    bool isMyContact = false;
    bool isPSA = false;
    bool isUser = false;
    bool isWAContact = false;
    QString profilePicThumb;
    // Null in a default-built contact until the mapping supplies one.
    std::unique_ptr<TProfilePicThumbObjClass> profilePicThumbObj;

    TContactClass();
    explicit TContactClass(const QString &text);
    ~TContactClass() override;

    QString className() const override { return QStringLiteral("TContactClass"); }
    static const jsonmap::FieldTable<TContactClass> &fields();
};
