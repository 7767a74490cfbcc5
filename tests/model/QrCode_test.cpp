/*
 * Checks how a QR code response is turned from a console line into an image: recognising the kind
 * of value, decoding the Base64 and noticing a repeated code. The last code seen outlives the
 * object that read it, so a second object given the same value reports no change. The helpers
 * therefore produce a different value on each call, which keeps the tests independent of one
 * another.
 */
#include "model/EResponseRejected.h"
#include "model/PayloadFactory.h"
#include "model/TQrCodeClass.h"
#include "model/TResponseConsoleMessage.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// A PNG of noise (which compresses badly, so its Base64 is long) as a data URI. Every call
// gives a different image, so no test sees another test's code as "the last QR code".
QString noisyPngDataUri(int width, int height)
{
    // The seed advances on each call, so images differ within a run yet come out the same in the
    // next one.
    static quint32 seed = 1;
    QRandomGenerator random(seed++);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString qrLine(const QString &value, const char *name = "getQrCode")
{
    return QStringLiteral(R"({"name":"%1","result":{"AQrCode":"%2"}})")
        .arg(QLatin1String(name), value);
}

QString uniqueBase64(int length)
{
    // The running number sits in the first eight characters, padded as in "AAAAAAA1", and the rest
    // is filled up with B. The length counts only the part after the data URI prefix.
    static int counter = 0;
    QString text = QString::number(++counter).rightJustified(8, QChar('A'));
    return QStringLiteral("data:image/png;base64,") +
           (text + QString(length, QChar('B'))).left(length);
}

} // namespace

TEST(QrCode, DecodesANewCodeOnceAndReportsARepeatAsUnchanged)
{
    const QString uri = noisyPngDataUri(48, 40);
    // The prefix "data:image/png;base64," is 22 characters long; what follows must exceed 3000 for
    // the code to be taken as complete.
    ASSERT_GT(uri.size() - 22, 3000);
    TQrCodeClass first(qrLine(uri));
    ASSERT_TRUE(first.result);
    EXPECT_EQ(first.TypeHeader, Th_GetQrCodeForm);
    EXPECT_TRUE(first.Tags() == TQrCodeRets({TQR_Data}));
    EXPECT_TRUE(first.result->AImageDif());
    EXPECT_TRUE(first.result->AQrCodeSucess());
    EXPECT_TRUE(first.result->AQrCodeQuestion());
    EXPECT_EQ(first.result->AQrCodeImage().size(), QSize(48, 40));
    EXPECT_TRUE(first.result->AQrCodeImageStream().startsWith("\x89PNG"));

    // A new object with the same value: the comparison is with the last code seen, so nothing is
    // decoded again and the stream stays empty.
    TQrCodeClass second(qrLine(uri));
    ASSERT_TRUE(second.result);
    EXPECT_FALSE(second.result->AImageDif());
    EXPECT_FALSE(second.result->AQrCodeQuestion());
    EXPECT_TRUE(second.result->AQrCodeImageStream().isEmpty());
}

TEST(QrCode, ShortOrBrokenCodesAreNewButNotDecoded)
{
    struct Case
    {
        QString value;
        bool decodes; // a stream was produced
    };
    // The boundary lies between the first two: 2999 characters plus CR LF make 3001 bytes, which
    // is just enough to be decoded.
    const Case cases[] = {
        {uniqueBase64(2998), false}, // 2998 + CR LF = 3000 bytes: not complete yet
        {uniqueBase64(2999), true},  // decoded, but the bytes are no PNG
        {QStringLiteral("data:image/png;base64,") + QString(5000, QChar('!')), false},
        {QStringLiteral("data:image/png;base64,") + QString(4000, QChar(0x00e9)), false},
        {QStringLiteral("data:"), false},
    };
    for (const Case &c : cases) {
        TQrCodeClass qr(qrLine(c.value));
        ASSERT_TRUE(qr.result);
        // Each value counts as new even when it cannot be decoded, so a changed code and a usable
        // code are separate answers.
        EXPECT_TRUE(qr.result->AImageDif()) << c.value.size();
        EXPECT_FALSE(qr.result->AQrCodeSucess()) << c.value.size();
        EXPECT_EQ(!qr.result->AQrCodeImageStream().isEmpty(), c.decodes) << c.value.size();
        EXPECT_TRUE(qr.result->AQrCodeImage().isNull());
    }
}

TEST(QrCode, RefusesToDecodeAnOversizedImage)
{
    // The noise keeps the Base64 far above the minimum length, so it is the width of 5000 pixels
    // and not a short text that leads to the refusal.
    const QString uri = noisyPngDataUri(5000, 2);
    TQrCodeClass qr(qrLine(uri));
    ASSERT_TRUE(qr.result);
    EXPECT_TRUE(qr.result->AImageDif());
    EXPECT_FALSE(qr.result->AQrCodeSucess());
}

TEST(QrCode, TagsComeFromTheStartOfTheCapturedValue)
{
    struct Case
    {
        QString line;
        TQrCodeRets tags;
    };
    // The match ignores case, and a value with an unknown start, like no value at all, gives an
    // empty set.
    const Case cases[] = {
        {qrLine("data:x-1"), {TQR_Data}},
        {qrLine("DATA:x-2"), {TQR_Data}},
        {qrLine("http://host/qr.png"), {TQR_Http}},
        {qrLine("/img/qr.png"), {TQR_Img}},
        {qrLine("blob:x"), {}},
        {qrLine("data:x-3", "getQrCodeWEB"), {}}, // longer name: the value starts later
        {"{}", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TQrCodeClass(c.line).Tags().bits(), c.tags.bits()) << c.line.toStdString();
}

TEST(QrCode, RequiredTagMustBeExactlyOneAndMatch)
{
    const QString line = qrLine("data:required-tag");
    EXPECT_NO_THROW(TQrCodeClass(line, {TQR_Data}));
    EXPECT_THROW(TQrCodeClass(line, {TQR_Http}), EResponseRejected);
    // Two required tags are refused even though one of them matches, and the empty object below is
    // refused because it has no tag to compare.
    EXPECT_THROW(TQrCodeClass(line, {TQR_Http, TQR_Data}), EResponseRejected);
    EXPECT_THROW(TQrCodeClass("{}", {TQR_Data}), EResponseRejected);
}

TEST(QrCode, EmptyResultMeansNoCode)
{
    // An empty array is accepted without an exception; every question about the code is then
    // answered with no.
    TResultQRCodeClass none(R"({"result":[]})");
    EXPECT_TRUE(none.AQrCode.isEmpty());
    EXPECT_FALSE(none.AQrCodeSucess());
    EXPECT_FALSE(none.AImageDif());
    EXPECT_FALSE(none.AQrCodeQuestion());
}

TEST(QrCode, ReachesThePayloadThroughTheEnvelope)
{
    // 30 by 30 pixels of noise are about 2700 bytes, or 3600 Base64 characters, which is above the
    // minimum for decoding.
    const QString line = qrLine(noisyPngDataUri(30, 30), "getQrCodeWEB");
    TResponseConsoleMessage envelope(line);
    ASSERT_EQ(envelope.TypeHeader, Th_GetQrCodeWEB);
    auto payload = PayloadFactory::create(envelope);
    // The cast gives null if the factory chose another class for this header, and the assertion
    // below catches that.
    auto *qr = dynamic_cast<TQrCodeClass *>(payload.get());
    ASSERT_TRUE(qr && qr->result);
    EXPECT_TRUE(qr->result->AQrCodeQuestion());
    EXPECT_EQ(qr->result->AQrCodeImage().size(), QSize(30, 30));
}
