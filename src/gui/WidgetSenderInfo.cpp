/*
 * Climbs from a sender to its nearest widget, then describes the sender itself and the window
 * around that widget. After install, TSenderInfo calls describe for this.
 */
#include "gui/WidgetSenderInfo.h"

#include <QApplication>
#include <QWidget>

namespace {
const QWidget *nearestWidget(const QObject *object)
{
    // Starts with the object itself; a null object skips the loop and gives null, which describe
    // turns into an empty result.
    for (; object; object = object->parent())
        if (object->isWidgetType())
            return static_cast<const QWidget *>(object);
    return nullptr;
}

void describeForm(const QWidget *form, TSenderInfo &info)
{
    info.formName = form->objectName();
    info.formCaption = form->windowTitle();
    info.formIsActive = QApplication::activeWindow() == form;
    const QWidget *control = form->focusWidget();
    // A window remembers its focus widget while inactive, so the active test is needed too.
    if (info.formIsActive && control) {
        // A scratch object, used only to get the control's type name.
        TSenderInfo type;
        type.setTypeFrom(control->metaObject());
        const QWidget *parent = control->parentWidget();
        info.activeControl = TSenderInfo::ActiveControl{control->objectName(), type.className,
                                                        parent ? parent->objectName() : QString()};
    }
}
} // namespace

std::optional<TSenderInfo> WidgetSenderInfo::describe(const QObject *sender)
{
    const QWidget *widget = nearestWidget(sender);
    if (!widget)
        return std::nullopt;
    TSenderInfo info;
    info.setTypeFrom(sender->metaObject());
    info.componentName = sender->objectName();
    // The first test keeps a plain object owned by a window from passing as the window.
    const bool isForm = widget == sender && widget->isWindow();
    info.kind = isForm ? TSenderInfo::Kind::Form : TSenderInfo::Kind::OwnedComponent;
    describeForm(widget->window(), info);
    return info;
}

void WidgetSenderInfo::install()
{
    TSenderInfo::setWidgetDescriber(&WidgetSenderInfo::describe);
}
