/*
 * Declares the preview as plain values that start at zero, false or empty, and keep those defaults
 * when the JSON does not name them.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

// The preview of a message's media.
class TMediaDataPreviewClass : public TMappedClass<TMediaDataPreviewClass, TClassPadrao>
{
public:
    int _retainCount = 0;
    bool _inAutoreleasePool = false;
    bool released = false;
    QString body;
    QString _b64;

    TMediaDataPreviewClass();
    explicit TMediaDataPreviewClass(const QString &text);
    ~TMediaDataPreviewClass() override;

    QString className() const override { return QStringLiteral("TMediaDataPreviewClass"); }
    static const jsonmap::FieldTable<TMediaDataPreviewClass> &fields();
};
