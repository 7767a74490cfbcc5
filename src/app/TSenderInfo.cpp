/*
 * Builds the sender part of an error record. For an object living in a widget, fromObject first
 * asks the installed describer; otherwise, or when that gives nothing, it reads the names from the
 * meta-object through setTypeFrom. The describer is shared between threads and guarded by g_mutex.
 */
#include "app/TSenderInfo.h"

#include "app/TErrorInfo.h"

#include <QMetaClassInfo>
#include <QObject>
#include <mutex>

namespace {
std::mutex g_mutex;
TSenderInfo::WidgetDescriber g_widgetDescriber;

bool livesInWidget(const QObject *object)
{
    // The walk starts at the object itself, so a widget counts as well as a timer owned by one.
    for (; object; object = object->parent())
        if (object->isWidgetType())
            return true;
    return false;
}
} // namespace

QString TSenderInfo::qualifiedClassName() const
{
    return unitName.isEmpty() ? className : unitName + '.' + className;
}

TSenderInfo TSenderInfo::plainObject(const QString &className, const QString &unitName,
                                     const QString &textForm)
{
    TSenderInfo info;
    info.kind = Kind::PlainObject;
    info.className = className;
    info.unitName = unitName;
    info.textForm = textForm.isEmpty() ? className : textForm;
    return info;
}

TSenderInfo TSenderInfo::component(const QString &className, const QString &unitName,
                                   const QString &componentName)
{
    TSenderInfo info;
    info.kind = Kind::Component;
    info.className = className;
    info.unitName = unitName;
    info.componentName = componentName;
    return info;
}

void TSenderInfo::setTypeFrom(const QMetaObject *meta)
{
    const QString full = QString::fromLatin1(meta->className());
    TErrorInfo::splitQualifiedName(full, &unitName, &className);
    // indexOfClassInfo also finds entries of base classes, and gives -1 when there is none. If the
    // bases hold two entries, classInfoOffset is 2, so only an index from 2 up is the class's own.
    const int unit = meta->indexOfClassInfo("Unit");
    if (unit >= meta->classInfoOffset()) // declared by this class, not inherited
        unitName = QString::fromUtf8(meta->classInfo(unit).value());
    else if (unitName.isEmpty() && className.startsWith('Q'))
        unitName = QStringLiteral("Qt");
}

TSenderInfo TSenderInfo::fromObject(const QObject *sender)
{
    if (!sender)
        return plainObject(QStringLiteral("(nenhum)"));
    if (livesInWidget(sender)) {
        WidgetDescriber describer;
        {
            // The describer is copied under the lock and called after its release, so it may take
            // its time or even call setWidgetDescriber without blocking on g_mutex.
            std::lock_guard lock(g_mutex);
            describer = g_widgetDescriber;
        }
        if (describer)
            if (auto info = describer(sender))
                return *info;
    }
    TSenderInfo info;
    info.kind = Kind::Component;
    info.setTypeFrom(sender->metaObject());
    info.componentName = sender->objectName();
    return info;
}

void TSenderInfo::setWidgetDescriber(WidgetDescriber describer)
{
    std::lock_guard lock(g_mutex);
    g_widgetDescriber = std::move(describer);
}
