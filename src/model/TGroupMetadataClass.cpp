/*
 * Maps a group's description and its two participant arrays through the field table. No child
 * needs creating up front, because the arrays simply stay empty when the JSON lacks them.
 */
#include "model/TGroupMetadataClass.h"

TGroupMetadataClass::TGroupMetadataClass() = default;

TGroupMetadataClass::TGroupMetadataClass(const QString &text)
{
    construct(text);
}

TGroupMetadataClass::~TGroupMetadataClass()
{
    // Frees each array from its last element to its first; the base destructor then does the same
    // for the inherited "result".
    ClearArray(participants);
    ClearArray(pendingParticipants);
}

const jsonmap::FieldTable<TGroupMetadataClass> &TGroupMetadataClass::fields()
{
    static const jsonmap::FieldTable<TGroupMetadataClass> table{
        jsonmap::field("creation", &TGroupMetadataClass::creation),
        jsonmap::field("desc", &TGroupMetadataClass::desc),
        jsonmap::field("descId", &TGroupMetadataClass::descId),
        jsonmap::field("descOwner", &TGroupMetadataClass::descOwner),
        jsonmap::field("descTime", &TGroupMetadataClass::descTime),
        jsonmap::field("id", &TGroupMetadataClass::id),
        jsonmap::field("owner", &TGroupMetadataClass::owner),
        jsonmap::field("participants", &TGroupMetadataClass::participants),
        jsonmap::field("pendingParticipants", &TGroupMetadataClass::pendingParticipants),
        jsonmap::field("restrict", &TGroupMetadataClass::restrict),
    };
    return table;
}
