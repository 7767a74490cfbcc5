#include "browser/console/TFrmQRCode.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedPrompt.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Records what the logic asks of its window.
struct FakeView final : TQrCodeView
{
    struct Log
    {
        bool shown = false;
        int showCount = 0;
        QString caption;
        bool animation = true;
        QImage picture;
        bool destroyed = false;
    };
    explicit FakeView(std::shared_ptr<Log> log) : log(std::move(log)) {}
    ~FakeView() override { log->destroyed = true; }
    void setShown(bool shown) override
    {
        log->showCount += shown && !log->shown;
        log->shown = shown;
    }
    void setCaption(const QString &caption) override { log->caption = caption; }
    void showPicture(bool animation, const QImage &qrCode) override
    {
        log->animation = animation;
        log->picture = qrCode;
    }
    std::shared_ptr<Log> log;
};

bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(15000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

class QrWindow : public ::testing::Test
{
protected:
    QrWindow() { qr = makeWindow(true); }
    ~QrWindow() override { TQrCodeView::Factory::install({}); }

    // A window as the console creates it; its capture handler stands in for the console's.
    std::unique_ptr<TFrmQRCode> makeWindow(bool withView)
    {
        TQrCodeView::Factory::install(withView
                                          ? TQrCodeView::Factory::Factory([this](TFrmQRCode &) {
                                                return std::make_unique<FakeView>(view);
                                            })
                                          : TQrCodeView::Factory::Factory());
        auto window = std::make_unique<TFrmQRCode>();
        QTimer *timer = window->FTimerGetQrCode;
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
            // Like the console's handler: the timer is off while the page is asked.
            timer->stop();
            ++ticks;
            timer->start();
        });
        window->setCLoseForm([this](QObject *sender) { closedBy.push_back(sender); });
        return window;
    }
    bool capturing() const { return qr->FTimerGetQrCode->isActive(); }

    ScriptedPrompt prompt;
    std::shared_ptr<FakeView::Log> view = std::make_shared<FakeView::Log>();
    int ticks = 0;
    std::vector<QObject *> closedBy;
    std::unique_ptr<TFrmQRCode> qr;
};
} // namespace

TEST_F(QrWindow, StartsHiddenWithTheLoadingAnimationAndNoCapture)
{
    EXPECT_FALSE(view->shown);
    EXPECT_FALSE(qr->Visible());
    EXPECT_TRUE(view->animation);
    EXPECT_EQ(view->caption, QString::fromUtf8("Carregando QR Code..."));
    EXPECT_FALSE(capturing());
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(qr->PodeFechar());
}

TEST_F(QrWindow, NoneStaysHiddenWhileTheCaptureRunsEveryTwoSeconds)
{
    qr->ShowForm(Ft_None);
    EXPECT_EQ(qr->FormQrCodeType(), Ft_None);
    EXPECT_FALSE(view->shown);
    EXPECT_FALSE(qr->Visible());
    EXPECT_EQ(ticks, 1) << "the page is asked at once";
    EXPECT_TRUE(capturing());
    EXPECT_EQ(qr->FTimerGetQrCode->interval(), 2000);

    // The console hides the window on every other answer; without a window the capture goes on.
    qr->Hide();
    EXPECT_TRUE(capturing());
    EXPECT_TRUE(waitFor([&] { return ticks >= 2; })) << "the timer itself asks again";
    EXPECT_EQ(view->showCount, 0);
}

TEST_F(QrWindow, DesktopShowsTheWindowAndHidingEndsTheCapture)
{
    qr->ShowForm(Ft_Desktop);
    EXPECT_TRUE(view->shown);
    EXPECT_TRUE(qr->Visible());
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(capturing());
    EXPECT_EQ(qr->FTimerGetQrCode->interval(), 2000);

    qr->Hide();
    EXPECT_FALSE(view->shown);
    EXPECT_FALSE(capturing());
}

TEST_F(QrWindow, ShowingTwiceDoesNotRestartTheCapture)
{
    qr->ShowForm(Ft_Desktop);
    qr->Show();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(view->showCount, 1);

    // Shown again without a new ShowForm: the capture of this showing has already started.
    qr->Hide();
    qr->Show();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(capturing());

    // A new presentation starts it again.
    qr->Hide();
    qr->ShowForm(Ft_Desktop);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(capturing());
}

TEST_F(QrWindow, NoToTheCloseQuestionKeepsWindowAndCapture)
{
    qr->ShowForm(Ft_Desktop);
    prompt.answer(false);
    EXPECT_FALSE(qr->FormCloseQuery());
    EXPECT_EQ(prompt.questions(),
              QStringList{QString::fromUtf8("Cancelar entrada ao Servidor de serviço?")});
    EXPECT_TRUE(view->shown);
    EXPECT_TRUE(capturing());
    EXPECT_TRUE(closedBy.empty());
}

TEST_F(QrWindow, YesHidesStopsAndReportsButNeverDestroysUntilAllowed)
{
    qr->ShowForm(Ft_Desktop);
    prompt.answer(true);
    EXPECT_FALSE(qr->FormCloseQuery()) << "the close itself is refused";
    EXPECT_FALSE(view->shown);
    EXPECT_FALSE(qr->Visible());
    EXPECT_FALSE(capturing());
    ASSERT_EQ(closedBy.size(), 1u);
    EXPECT_EQ(closedBy[0], qr.get());
    EXPECT_NE(qr->view(), nullptr);
    EXPECT_FALSE(view->destroyed);

    // Once the console allows it, a close goes through without asking.
    qr->ShowForm(Ft_Desktop);
    qr->setPodeFechar(true);
    EXPECT_TRUE(qr->FormCloseQuery());
    EXPECT_FALSE(view->shown);
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(closedBy.size(), 1u);

    qr.reset();
    EXPECT_TRUE(view->destroyed);
}

TEST_F(QrWindow, SetViewSwitchesPictureAndCaption)
{
    QImage code(264, 264, QImage::Format_RGB32);
    code.fill(Qt::black);
    qr->Timg_QrCode.Picture = code;
    qr->SetView(qr->Timg_QrCode);
    EXPECT_TRUE(qr->Timg_QrCode.Visible);
    EXPECT_FALSE(qr->Timg_Animacao.Visible);
    EXPECT_EQ(qr->Caption(), QString::fromUtf8("Aponte seu celular agora!"));
    EXPECT_EQ(view->caption, qr->Caption());
    EXPECT_FALSE(view->animation);
    EXPECT_EQ(view->picture, code);

    // Names match without regard to letter case; the animation clears the old code.
    qr->SetView(TFrmQRCode::TImage{QStringLiteral("TIMG_animacao"), {}, false});
    EXPECT_TRUE(qr->Timg_Animacao.Visible);
    EXPECT_FALSE(qr->Timg_QrCode.Visible);
    EXPECT_EQ(qr->Caption(), QString::fromUtf8("Carregando QR Code..."));
    EXPECT_TRUE(view->animation);
    EXPECT_TRUE(qr->Timg_QrCode.Picture.isNull());
}

TEST_F(QrWindow, HeadlessRunsTheSameCaptureWithoutAWindow)
{
    qr = makeWindow(false);
    EXPECT_EQ(qr->view(), nullptr);
    qr->ShowForm(Ft_Desktop);
    EXPECT_TRUE(qr->Visible());
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(capturing());
    qr->SetView(qr->Timg_QrCode);
    EXPECT_EQ(qr->Caption(), QString::fromUtf8("Aponte seu celular agora!"));
    // Logged in: the console hides the window, which ends the desktop capture.
    qr->Hide();
    EXPECT_FALSE(capturing());
    EXPECT_EQ(view->showCount, 0);
}
