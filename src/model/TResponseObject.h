#pragma once

#include <QString>

// Common root of everything built from a console answer, so that one notification can carry
// any of them and a receiver can test the class it got (dynamic_cast).
class TResponseObject
{
public:
    TResponseObject() = default;
    TResponseObject(const TResponseObject &) = delete;
    TResponseObject &operator=(const TResponseObject &) = delete;
    virtual ~TResponseObject() = default;

    // The class name, as the console log headers show it ("TChatList").
    virtual QString className() const = 0;
};
