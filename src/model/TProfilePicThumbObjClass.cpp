/*
 * Ties the text members of a profile picture reference to JSON members of the same names.
 */
#include "model/TProfilePicThumbObjClass.h"

TProfilePicThumbObjClass::TProfilePicThumbObjClass() = default;

TProfilePicThumbObjClass::TProfilePicThumbObjClass(const QString &text)
{
    construct(text);
}

TProfilePicThumbObjClass::~TProfilePicThumbObjClass() = default;

const jsonmap::FieldTable<TProfilePicThumbObjClass> &TProfilePicThumbObjClass::fields()
{
    // The names are the JSON spelling, so "imgFull" keeps its capital F; renaming a C++ member
    // must leave the quoted text alone.
    static const jsonmap::FieldTable<TProfilePicThumbObjClass> table{
        jsonmap::field("eurl", &TProfilePicThumbObjClass::eurl),
        jsonmap::field("id", &TProfilePicThumbObjClass::id),
        jsonmap::field("img", &TProfilePicThumbObjClass::img),
        jsonmap::field("imgFull", &TProfilePicThumbObjClass::imgFull),
        jsonmap::field("tag", &TProfilePicThumbObjClass::tag),
    };
    return table;
}
