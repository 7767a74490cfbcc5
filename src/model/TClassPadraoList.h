#pragma once

#include "model/JsonMapping.h"
#include "model/TClassPadrao.h"

#include <memory>
#include <vector>

// A response whose payload is an owned array of T, JSON member "result".
template <class T> class TClassPadraoList : public TClassPadrao
{
public:
    std::vector<std::unique_ptr<T>> result;

    TClassPadraoList() = default;
    ~TClassPadraoList() override { ClearArray(result); }

    QString className() const override { return QStringLiteral("TClassPadraoList"); }

    // Destroys the objects from the last to the first; the slots stay, empty.
    template <class Item> static void ClearArray(std::vector<std::unique_ptr<Item>> &array)
    {
        jsonmap::destroyFromLast(array);
    }

protected:
    bool mapMember(const std::string &lowerName, const nlohmann::json &value, int depth) override
    {
        if (lowerName == "result") {
            jsonmap::readObjectArray(result, value, depth, "result");
            return true;
        }
        return TClassPadrao::mapMember(lowerName, value, depth);
    }

    void writeMembers(nlohmann::ordered_json &out) const override
    {
        TClassPadrao::writeMembers(out);
        out["result"] = jsonmap::objectArrayToJson(result);
    }
};
