/*
 * Runs both prompt calls through UiThread::run and shows a standard modal Qt box over the active
 * window, or without a parent when no window is active.
 */
#include "gui/MessageBoxPrompt.h"

#include "app/MainController.h"
#include "util/UiThread.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QString captionOr(const QString &title)
{
    return title.isEmpty() ? MainController::TituloAplicacao : title;
}
} // namespace

void MessageBoxPrompt::message(Kind kind, const QString &title, const QString &text)
{
    UiThread::run([&] {
        QWidget *parent = QApplication::activeWindow();
        switch (kind) {
        case Kind::Information:
            QMessageBox::information(parent, captionOr(title), text);
            break;
        case Kind::Warning:
            QMessageBox::warning(parent, captionOr(title), text);
            break;
        case Kind::Error:
            QMessageBox::critical(parent, captionOr(title), text);
            break;
        }
    });
}

bool MessageBoxPrompt::confirm(const QString &title, const QString &text)
{
    // The lambda writes this through a reference and it is read after run returns, so the answer
    // depends on run waiting for the box. Closing the box without choosing counts as No.
    bool yes = false;
    UiThread::run([&] {
        yes = QMessageBox::question(QApplication::activeWindow(), captionOr(title), text,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}
