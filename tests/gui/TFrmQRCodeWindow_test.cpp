#include "browser/console/TFrmQRCode.h"
#include "gui/TFrmQRCodeWindow.h"
#include "gui/TLoadingAnimation.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedPrompt.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
class QrCodeWindow : public ::testing::Test
{
protected:
    QrCodeWindow()
    {
        // Has to come before the form is created, as the form obtains its view through the
        // installed factory.
        TFrmQRCodeWindow::install();
        qr = std::make_unique<TFrmQRCode>();
        qr->setCLoseForm([this](QObject *) { ++closed; });
        window = dynamic_cast<TFrmQRCodeWindow *>(qr->view());
    }
    // The factory is shared by the whole process, so it is removed again for tests that run later.
    ~QrCodeWindow() override { TQrCodeView::Factory::install({}); }

    QLabel *picture() const { return window->findChild<QLabel *>("Timg_QrCode"); }
    TLoadingAnimation *animation() const
    {
        return window->findChild<TLoadingAnimation *>("Timg_Animacao");
    }

    ScriptedPrompt prompt;
    std::unique_ptr<TFrmQRCode> qr;
    // A QPointer turns null when its window is destroyed, which lets a test tell hidden from
    // deleted.
    QPointer<TFrmQRCodeWindow> window;
    int closed = 0;
};
} // namespace

TEST_F(QrCodeWindow, HiddenAlwaysOnTopDialogWithTheLoadingAnimation)
{
    ASSERT_TRUE(window);
    ASSERT_TRUE(picture());
    ASSERT_TRUE(animation());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Carregando QR Code..."));

    qr->ShowForm(Ft_Desktop);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(window->width(), 311);
    EXPECT_GE(window->height(), 304);
    EXPECT_TRUE(animation()->isVisible());
    EXPECT_TRUE(animation()->turning());
    EXPECT_FALSE(picture()->isVisible());
}

TEST_F(QrCodeWindow, ShowsTheCodeWithItsCaptionAndGrowsForALargeOne)
{
    qr->ShowForm(Ft_Desktop);
    QImage code(400, 380, QImage::Format_RGB32);
    code.fill(Qt::white);
    qr->Timg_QrCode.Picture = code;
    qr->SetView(qr->Timg_QrCode);

    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Aponte seu celular agora!"));
    EXPECT_TRUE(picture()->isVisible());
    EXPECT_EQ(picture()->pixmap().size(), code.size());
    EXPECT_FALSE(animation()->isVisible());
    EXPECT_FALSE(animation()->turning());
    // The window must leave at least 20 pixels beyond the code: 420 wide and 400 high for this 400
    // by 380 image.
    EXPECT_GE(window->width(), 400 + 20);
    EXPECT_GE(window->height(), 380 + 20);

    qr->SetView(qr->Timg_Animacao);
    EXPECT_TRUE(picture()->pixmap().isNull());
    EXPECT_TRUE(animation()->isVisible());
}

TEST_F(QrCodeWindow, NoneKeepsTheWindowHidden)
{
    qr->ShowForm(Ft_None);
    EXPECT_FALSE(window->isVisible());
    // The polling timer runs even though nothing is shown, so fetching the code does not depend on
    // the window.
    EXPECT_TRUE(qr->FTimerGetQrCode->isActive());
}

TEST_F(QrCodeWindow, CloseAsksAndOnlyHidesTheWindow)
{
    qr->ShowForm(Ft_Desktop);
    prompt.answer(false);
    EXPECT_FALSE(window->close());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(qr->FTimerGetQrCode->isActive());
    EXPECT_EQ(prompt.questions().size(), 2) << "Escape asks like the close button";
    EXPECT_EQ(closed, 0);

    prompt.answer(true);
    // close() reports false even after a yes, because the window only hides and never accepts the
    // close event.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(qr->Visible());
    EXPECT_FALSE(qr->FTimerGetQrCode->isActive());
    EXPECT_EQ(closed, 1);
    // Lets events that are still queued run first, so that a late change to the window would show
    // up in the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window) << "hidden, not destroyed";

    qr.reset();
    EXPECT_FALSE(window) << "goes with its owner";
}
