#pragma once

#include "model/TChatClass.h"
#include "model/TClassPadraoList.h"

// The chats of a chat list answer (all chats, unread messages).
class TChatList : public TClassPadraoList<TChatClass>
{
public:
    TChatList();
    explicit TChatList(const QString &text);
    ~TChatList() override;

    QString className() const override { return QStringLiteral("TChatList"); }
};
