/*
 * Checks that the modal boxes of MessageBoxPrompt report which button was clicked, and that a
 * message requested on a worker thread is displayed by the UI thread. Each test arms a BoxAnswer
 * first and then makes the prompt call. The answer runs from a timer while events are being
 * dispatched, finds the active box, records its text and thread, and clicks the chosen button.
 */
#include "gui/MessageBoxPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
// Answers the next modal box with button, noting its text and the thread it lives on.
struct BoxAnswer
{
    QMessageBox::StandardButton button;
    QString text;
    bool onUiThread = false;

    void arm()
    {
        // Arm before prompting: the prompt call returns only after an answer, so the click has to
        // come from a timer.
        QTimer::singleShot(0, [this] { answer(); });
    }
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) { // not up yet
            QTimer::singleShot(10, [this] { answer(); });
            return;
        }
        text = box->text();
        onUiThread = box->thread() == qApp->thread();
        box->button(button)->click();
    }
};

TEST(MessageBoxPromptTest, ConfirmAnswersWhatTheUserClicked)
{
    MessageBoxPrompt prompt;
    for (auto [button, expected] :
         {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        BoxAnswer answer{button, {}};
        answer.arm();
        EXPECT_EQ(prompt.confirm("Título", "Continuar?"), expected);
        EXPECT_EQ(answer.text, "Continuar?");
    }
}

TEST(MessageBoxPromptTest, MessageFromAWorkerThreadIsShownOnTheUiThread)
{
    MessageBoxPrompt prompt;
    BoxAnswer answer{QMessageBox::Ok, {}};
    answer.arm();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        prompt.message(UserPrompt::Kind::Warning, {}, "Arquivo não encontrado");
        done = true;
    });
    // The timer that clicks the box fires only while this thread dispatches events, so this loop
    // has to come before join().
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(answer.text, "Arquivo não encontrado");
    EXPECT_TRUE(answer.onUiThread);
}
} // namespace
