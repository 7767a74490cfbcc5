/*
 * Maps a media preview through the field table. Nested in media data it is default-built and
 * filled by the mapping, while the constructor taking a text serves a preview that stands alone as
 * its own JSON.
 */
#include "model/TMediaDataPreviewClass.h"

TMediaDataPreviewClass::TMediaDataPreviewClass() = default;

TMediaDataPreviewClass::TMediaDataPreviewClass(const QString &text)
{
    construct(text);
}

TMediaDataPreviewClass::~TMediaDataPreviewClass() = default;

const jsonmap::FieldTable<TMediaDataPreviewClass> &TMediaDataPreviewClass::fields()
{
    static const jsonmap::FieldTable<TMediaDataPreviewClass> table{
        jsonmap::field("_retainCount", &TMediaDataPreviewClass::_retainCount),
        jsonmap::field("_inAutoreleasePool", &TMediaDataPreviewClass::_inAutoreleasePool),
        jsonmap::field("released", &TMediaDataPreviewClass::released),
        jsonmap::field("body", &TMediaDataPreviewClass::body),
        jsonmap::field("_b64", &TMediaDataPreviewClass::_b64),
    };
    return table;
}
