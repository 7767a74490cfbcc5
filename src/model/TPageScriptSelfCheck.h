#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

#include <QStringList>

// What the page script found in the page after an injection: the page's version (where known)
// and the names of the page internals it binds to, found and missing. Built from the inner object.
class TPageScriptSelfCheck : public TMappedClass<TPageScriptSelfCheck, TClassPadrao>
{
public:
    QString version;
    QStringList found;
    QStringList missing;

    TPageScriptSelfCheck();
    explicit TPageScriptSelfCheck(const QString &text);
    ~TPageScriptSelfCheck() override;

    QString className() const override { return QStringLiteral("TPageScriptSelfCheck"); }
    static const jsonmap::FieldTable<TPageScriptSelfCheck> &fields();
};
