#pragma once

#include "app/TSenderInfo.h"

class QObject;

// Describes windows and what lives in them for the error log: a top-level widget is a
// form; any other widget, or an object whose parent chain reaches a widget, is a component
// owned by its window. The focused control is named only when its window is the active one.
class WidgetSenderInfo
{
public:
    // Nothing for objects outside any widget.
    static std::optional<TSenderInfo> describe(const QObject *sender);
    // Lets TSenderInfo::fromObject (and so LogException) describe widgets; call once at start.
    static void install();
};
