#pragma once

#include "model/TChatStatesClass.h"
#include "model/TClassPadraoList.h"
#include "model/TMappedClass.h"

// A chat's presence. Its "chatstates" are the list's own result: one array, owned once.
class TPresenceClass : public TMappedClass<TPresenceClass, TClassPadraoList<TChatStatesClass>>
{
public:
    QString id;

    TPresenceClass();
    explicit TPresenceClass(const QString &text);
    ~TPresenceClass() override;

    const std::vector<std::unique_ptr<TChatStatesClass>> &chatstates() const { return result; }

    QString className() const override { return QStringLiteral("TPresenceClass"); }
    static const jsonmap::FieldTable<TPresenceClass> &fields();

protected:
    bool mapMember(const std::string &lowerName, const nlohmann::json &value, int depth) override;
};
