#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// A profile picture: the Base64 data cut out of {"result":"data:image/png;base64,..."}.
// Nothing is mapped, so Name, TypeHeader and JsonString stay empty.
class TResponseGetProfilePicThumb : public TMappedClass<TResponseGetProfilePicThumb, TClassPadrao>
{
public:
    QString Base64;

    TResponseGetProfilePicThumb();
    explicit TResponseGetProfilePicThumb(const QString &text);

    QString className() const override { return QStringLiteral("TResponseGetProfilePicThumb"); }
    static const jsonmap::FieldTable<TResponseGetProfilePicThumb> &fields();
};
