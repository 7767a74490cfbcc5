#pragma once

#include <QString>
#include <vector>

// Builds a templated page: the base page with the body, the script block and the content
// items put in place of their markers. Markers match without regard to letter case; every
// occurrence is replaced, and text put in place is searched again by the later steps (so a
// menu file may carry the markers of the items that follow it).
class PageComposer
{
public:
    struct Item
    {
        QString marker; // "{%formname%}"
        QString text;   // empty removes the marker
    };

    static QString compose(const QString &base, const QString &body, const QString &scripts,
                           const std::vector<Item> &items);

    // The element a content item shows until its handler replaces it: a text input carrying
    // the item's class and its name as id (and the placeholder, when one is named).
    static QString defaultElement(const QString &objectName, const QString &placeholder = {});
};
