/*
 * Holds sender data in public members that start out false, empty or null, with fields() supplying
 * the shared table that pairs each of them with a JSON key.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"
#include "model/TProfilePicThumbObjClass.h"

#include <QStringList>
#include <memory>

// The sender of a message.
class TSenderClass : public TMappedClass<TSenderClass, TClassPadrao>
{
public:
    QString formattedName;
    QString id;
    bool isBusiness = false;
    bool isEnterprise = false;
    bool fromMe = false;
    bool isMyContact = false;
    bool isPSA = false;
    bool isUser = false;
    bool isWAContact = false;
    QStringList labels;
    // Owned by this object and null after default construction, so test it before use. As a
    // unique_ptr it also rules out copying a TSenderClass.
    std::unique_ptr<TProfilePicThumbObjClass> profilePicThumbObj;
    QString profilePicThumb;
    QString pushname;
    bool statusMute = false;
    QString type;
    QString name;
    QString verifiedName;

    TSenderClass();
    explicit TSenderClass(const QString &text);
    ~TSenderClass() override;

    QString className() const override { return QStringLiteral("TSenderClass"); }
    static const jsonmap::FieldTable<TSenderClass> &fields();
};
