/*
 * Declares the media data of a message as plain values and one owned preview, which may be null.
 */
#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"
#include "model/TMediaDataPreviewClass.h"

#include <memory>

// The media attached to a message.
class TMediaDataClass : public TMappedClass<TMediaDataClass, TClassPadrao>
{
public:
    QString type;
    QString mediaStage;
    // A double holds sizes past the 32-bit int limit: 3000000000 would not fit in such an int, yet
    // is exact here.
    double size = 0.0;
    QString filehash;
    QString mimetype;
    QString mediaBlob;
    int fullHeight = 0;
    int fullWidth = 0;
    double aspectRatio = 0.0;
    double animationDuration = 0.0;
    bool animatedAsNewMsg = false;
    bool _swStreamingSupported = false;
    bool _listeningToSwSupport = false;
    std::unique_ptr<TMediaDataPreviewClass> preview;

    TMediaDataClass();
    explicit TMediaDataClass(const QString &text);
    ~TMediaDataClass() override;

    QString className() const override { return QStringLiteral("TMediaDataClass"); }
    static const jsonmap::FieldTable<TMediaDataClass> &fields();
};
