/*
 * Maps the media data nested in a message; the field table serves both that reading and the
 * output. The constructor taking a text does not parse it and only creates an empty preview, so
 * such an object keeps its defaults.
 */
#include "model/TMediaDataClass.h"

// Used for nested media; preview is null until the mapping supplies one.
TMediaDataClass::TMediaDataClass() = default;

// construct is not called, so JsonString stays empty and a malformed text logs no error.
TMediaDataClass::TMediaDataClass(const QString &text)
{
    // Built from its own text it maps nothing: the page's media data is only kept when it
    // arrives nested in a message.
    preview = std::make_unique<TMediaDataPreviewClass>();
}

TMediaDataClass::~TMediaDataClass() = default;

const jsonmap::FieldTable<TMediaDataClass> &TMediaDataClass::fields()
{
    static const jsonmap::FieldTable<TMediaDataClass> table{
        jsonmap::field("type", &TMediaDataClass::type),
        jsonmap::field("mediaStage", &TMediaDataClass::mediaStage),
        jsonmap::field("size", &TMediaDataClass::size),
        jsonmap::field("filehash", &TMediaDataClass::filehash),
        jsonmap::field("mimetype", &TMediaDataClass::mimetype),
        jsonmap::field("mediaBlob", &TMediaDataClass::mediaBlob),
        jsonmap::field("fullHeight", &TMediaDataClass::fullHeight),
        jsonmap::field("fullWidth", &TMediaDataClass::fullWidth),
        jsonmap::field("aspectRatio", &TMediaDataClass::aspectRatio),
        jsonmap::field("animationDuration", &TMediaDataClass::animationDuration),
        jsonmap::field("animatedAsNewMsg", &TMediaDataClass::animatedAsNewMsg),
        jsonmap::field("_swStreamingSupported", &TMediaDataClass::_swStreamingSupported),
        jsonmap::field("_listeningToSwSupport", &TMediaDataClass::_listeningToSwSupport),
        jsonmap::field("preview", &TMediaDataClass::preview),
    };
    return table;
}
