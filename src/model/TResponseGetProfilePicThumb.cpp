/*
 * Cuts the Base64 data out of the answer by position, without parsing JSON or calling construct.
 */
#include "model/TResponseGetProfilePicThumb.h"

namespace {

// {"result":" plus the 22-character data URI header before, "} after.
constexpr qsizetype kHeadLength = 33;
constexpr qsizetype kTailLength = 2;

} // namespace

TResponseGetProfilePicThumb::TResponseGetProfilePicThumb() = default;

TResponseGetProfilePicThumb::TResponseGetProfilePicThumb(const QString &text)
{
    // A 39-character text gives 39 - 33 - 2 = 4 characters, taken from index 33. With 35
    // characters or fewer nothing is left and Base64 stays empty. The positions hold only for that
    // exact layout, without added spaces.
    const qsizetype length = text.size() - kHeadLength - kTailLength;
    if (length > 0)
        Base64 = text.mid(kHeadLength, length);
}

const jsonmap::FieldTable<TResponseGetProfilePicThumb> &TResponseGetProfilePicThumb::fields()
{
    static const jsonmap::FieldTable<TResponseGetProfilePicThumb> table{
        jsonmap::computed<TResponseGetProfilePicThumb>(
            "Base64", [](const TResponseGetProfilePicThumb &o) { return o.Base64.toStdString(); }),
    };
    return table;
}
