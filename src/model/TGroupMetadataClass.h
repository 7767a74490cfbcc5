/*
 * Declares group data that owns two arrays of participants besides the "result" array it inherits
 * from the list base.
 */
#pragma once

#include "model/TClassPadraoList.h"
#include "model/TMappedClass.h"
#include "model/TParticipantsClass.h"

#include <memory>
#include <vector>

// A group's description and members.
class TGroupMetadataClass
    : public TMappedClass<TGroupMetadataClass, TClassPadraoList<TParticipantsClass>>
{
public:
    double creation = 0.0;
    QString desc;
    QString descId;
    QString descOwner;
    double descTime = 0.0;
    QString id;
    QString owner;
    // The elements are owned here, so raw pointers taken from them become invalid with this
    // object.
    std::vector<std::unique_ptr<TParticipantsClass>> participants;
    std::vector<std::unique_ptr<TParticipantsClass>> pendingParticipants;
    bool restrict = false;

    TGroupMetadataClass();
    explicit TGroupMetadataClass(const QString &text);
    // Clears both arrays explicitly before the base clears "result".
    ~TGroupMetadataClass() override;

    QString className() const override { return QStringLiteral("TGroupMetadataClass"); }
    static const jsonmap::FieldTable<TGroupMetadataClass> &fields();
};
