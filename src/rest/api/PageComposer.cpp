#include "rest/api/PageComposer.h"

QString PageComposer::compose(const QString &base, const QString &body, const QString &scripts,
                              const std::vector<Item> &items)
{
    QString page = base;
    if (base.isEmpty())
        page = body;
    else if (!body.isEmpty())
        page.replace(QStringLiteral("$body"), body, Qt::CaseInsensitive);
    if (!scripts.isEmpty())
        page.replace(QStringLiteral("{%incscripts%}"), scripts, Qt::CaseInsensitive);
    for (const Item &item : items)
        page.replace(item.marker, item.text, Qt::CaseInsensitive);
    return page;
}

QString PageComposer::defaultElement(const QString &objectName, const QString &placeholder)
{
    QString element = QStringLiteral("<input type=\"text\" class=\"form-control item\" id=\"%1\"")
                          .arg(objectName.toHtmlEscaped());
    if (!placeholder.isEmpty())
        element += QStringLiteral(" placeholder=\"%1\"").arg(placeholder.toHtmlEscaped());
    return element + QLatin1Char('>');
}
