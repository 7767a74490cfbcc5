#pragma once

#include "model/JsonMapping.h"

// Adds the fields listed in Self::fields() to Parent's mapping and output, so that each
// response class only declares its field table.
template <class Self, class Parent> class TMappedClass : public Parent
{
protected:
    bool mapMember(const std::string &lowerName, const nlohmann::json &value, int depth) override
    {
        return Self::fields().read(static_cast<Self &>(*this), lowerName, value, depth) ||
               Parent::mapMember(lowerName, value, depth);
    }

    void writeMembers(nlohmann::ordered_json &out) const override
    {
        Parent::writeMembers(out);
        Self::fields().write(static_cast<const Self &>(*this), out);
    }
};
