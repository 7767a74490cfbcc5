/*
 * Builds a chat list from JSON text through the inherited construct.
 */
#include "model/TChatList.h"

TChatList::TChatList() = default;

TChatList::TChatList(const QString &text)
{
    construct(text);
}

TChatList::~TChatList() = default;
