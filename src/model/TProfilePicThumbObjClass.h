/*
 * Carries a profile picture reference as plain strings, none of them decoded or checked here; each
 * stays empty until the JSON supplies it.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// A profile picture reference.
class TProfilePicThumbObjClass : public TMappedClass<TProfilePicThumbObjClass, TClassPadrao>
{
public:
    QString eurl;
    QString id;
    QString img;
    QString imgFull;
    QString tag;

    TProfilePicThumbObjClass();
    explicit TProfilePicThumbObjClass(const QString &text);
    ~TProfilePicThumbObjClass() override;

    QString className() const override { return QStringLiteral("TProfilePicThumbObjClass"); }
    static const jsonmap::FieldTable<TProfilePicThumbObjClass> &fields();
};
