#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;
class QMetaObject;

// What the error log says about the object that was at work when an error happened. The
// record differs for a window ("form"), a component owned by a window, another component
// and a plain object; callers describe their sender with one of the factories below.
struct TSenderInfo
{
    enum class Kind { Form, OwnedComponent, Component, PlainObject };

    struct ActiveControl
    {
        QString name;
        QString className;
        QString parentName; // empty when the control has no parent
    };

    Kind kind = Kind::PlainObject;
    QString unitName; // source module of the sender's class
    QString className;
    QString componentName; // Component: its name
    QString formName;      // Form: itself; OwnedComponent: the owner window
    QString formCaption;
    bool formIsActive = false;
    std::optional<ActiveControl> activeControl; // the window's focused control, if any
    QString textForm;                           // PlainObject: its text (class name when empty)

    // Module, ".", class name; just the class name when the module is unknown.
    QString qualifiedClassName() const;

    static TSenderInfo plainObject(const QString &className, const QString &unitName = {},
                                   const QString &textForm = {});
    static TSenderInfo component(const QString &className, const QString &unitName,
                                 const QString &componentName);

    // A QObject: objectName is its component name. Widgets (and objects living inside a
    // window) are described by the describer the desktop face installs; without one they
    // count as plain components. A null sender is a plain object.
    static TSenderInfo fromObject(const QObject *sender);

    // Class and module names from the meta-object: a class declares its module with
    // Q_CLASSINFO("Unit", "..."); otherwise a namespace serves, and Qt's own classes are "Qt".
    void setTypeFrom(const QMetaObject *meta);

    // Describes objects that are or live in a widget; returns nothing for others.
    using WidgetDescriber = std::function<std::optional<TSenderInfo>(const QObject *)>;
    static void setWidgetDescriber(WidgetDescriber describer);
};
