// The terminal QR code: what is drawn on standard error must scan back to the captured code.
#include "app/TerminalQrCode.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>
#include <qrencode.h>
#include <vector>

namespace {

// A login code of the length and alphabet the page produces.
QByteArray loginLikeCode()
{
    QByteArray code = "2@";
    // Steps of 7 through 38 characters share no common factor, so all 38 are used before any
    // repeats: A, then h, and so on. The loop ends at 150 bytes, the first two included.
    for (int i = 0; code.size() < 150; ++i)
        code += "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789+/"[i * 7 % 38];
    code +=
        ",4Ga3k1bM1f2j7Sx5ql0xq9F7v3u1m5hXo2s0L8E2k0=,nB0y8c8V3s0bZ5oYk4r9wVw7o1tQm8y3f2u6q9n4c1A=,"
        "Uv2Xo9cW1r4eT5yA8dG3jL0pS7hK6fZ1qN2mB4vC8x=";
    return code;
}

// Reads a drawing back into a picture, 4 pixels per module, drawn cells white.
QImage pictureOf(const QString &drawing)
{
    const QStringList lines = drawing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An empty drawing gives a null picture, which decodes to no value, so the caller's comparison
    // fails instead of the indexing below.
    if (lines.isEmpty())
        return {};
    constexpr int scale = 4;
    // One text line holds two rows of modules, hence the doubled height. The width comes from the
    // first line, so lines must be equally long.
    QImage image(int(lines.first().size()) * scale, int(lines.size()) * 2 * scale,
                 QImage::Format_Grayscale8);
    // Cells without a block character stay black: on a dark terminal the drawn blocks are the
    // light modules.
    image.fill(Qt::black);
    QPainter painter(&image);
    for (int row = 0; row < lines.size(); ++row) {
        const QString &line = lines.at(row);
        for (int col = 0; col < line.size(); ++col) {
            const ushort c = line.at(col).unicode();
            const bool top = c == 0x2588 || c == 0x2580;
            const bool bottom = c == 0x2588 || c == 0x2584;
            if (top)
                painter.fillRect(col * scale, row * 2 * scale, scale, scale, Qt::white);
            if (bottom)
                painter.fillRect(col * scale, (row * 2 + 1) * scale, scale, scale, Qt::white);
        }
    }
    return image;
}

// A captured canvas as the page hands it over: dark modules on white, scaled, as a PNG data URI.
QString capturedCode(const QByteArray &text)
{
    // Version 0 lets the library pick the smallest size that fits. The text is read as a C string,
    // so it must not contain a zero byte.
    QRcode *code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    EXPECT_NE(code, nullptr);
    // The 20 pixel margin equals four modules, the quiet zone a QR code needs. A 21 module code
    // becomes 145 pixels wide.
    constexpr int scale = 5, margin = 20;
    QImage image(code->width * scale + 2 * margin, code->width * scale + 2 * margin,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect(margin + x * scale, margin + y * scale, scale, scale,
                                 QColor(0x12, 0x2e, 0x31)); // the page's dark, not black
    painter.end();
    QRcode_free(code);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

TEST(TerminalQrCodeTest, DrawingScansBackToTheSameTextAndFitsTheTerminal)
{
    // A minimal text, a realistic one, bytes that are not valid UTF-8, and only spaces: decoding
    // must return exact bytes, without trimming or converting.
    const std::vector<QByteArray> texts = {
        "x",
        loginLikeCode(),
        QByteArray("caf\xc3\xa9 \x01\x02 binary\xff"),
        QByteArray(20, ' '),
    };
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString drawing = TerminalQrCode::render(text);
        ASSERT_FALSE(drawing.isEmpty());
        const QStringList lines = drawing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            EXPECT_EQ(line.size(), TerminalQrCode::width(text));
        // The quiet zone: the first and last column and the first line are all light.
        EXPECT_EQ(lines.first(), QString(lines.first().size(), QChar(0x2588)));
        for (const QString &line : lines) {
            // An upper half passes too: a code has an odd number of module rows, so the last text
            // line can have nothing in its lower half.
            EXPECT_TRUE(line.front() == QChar(0x2588) || line.front() == QChar(0x2580));
            EXPECT_TRUE(line.back() == QChar(0x2588) || line.back() == QChar(0x2580));
        }
        EXPECT_EQ(TerminalQrCode::decode(pictureOf(drawing)), text);
    }
    // One module takes one column, so a login code must stay within the customary 80 columns or
    // its lines would wrap.
    EXPECT_LE(TerminalQrCode::width(loginLikeCode()), 80);
}

TEST(TerminalQrCodeTest, NothingToDrawForEmptyOrOversizedText)
{
    EXPECT_TRUE(TerminalQrCode::render({}).isEmpty());
    // Byte mode ends at 2,953 bytes even at the lowest error correction, so 8,000 can't be encoded
    // and give an empty string.
    EXPECT_TRUE(TerminalQrCode::render(QByteArray(8000, 'a')).isEmpty()); // beyond version 40
    EXPECT_EQ(TerminalQrCode::width({}), 0);
}

TEST(TerminalQrCodeTest, CapturedCodesAreDrawnOnceEach)
{
    // One object throughout, because it remembers the last code; the order of the calls below is
    // what is tested.
    TerminalQrCode terminal;
    const QString first = capturedCode(loginLikeCode());
    const QString drawing = terminal.drawingFor(first);
    ASSERT_FALSE(drawing.isEmpty());
    EXPECT_EQ(TerminalQrCode::decode(pictureOf(drawing)), loginLikeCode());
    EXPECT_TRUE(terminal.drawingFor(first).isEmpty()) << "the same code again";

    const QString second = capturedCode("2@another");
    EXPECT_EQ(TerminalQrCode::decode(pictureOf(terminal.drawingFor(second))), "2@another");

    // A withdrawn code: the next one is drawn even when it is the same.
    EXPECT_TRUE(terminal.drawingFor({}).isEmpty());
    // This code was the last one drawn, so without the empty call before it the result would be
    // empty.
    EXPECT_FALSE(terminal.drawingFor(second).isEmpty());
}

TEST(TerminalQrCodeTest, PicturesWithoutACodeDrawNothing)
{
    // A valid PNG without a code in it, so that it is the scan that finds nothing, not the image
    // loading.
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blank.save(&buffer, "PNG");
    const QString blankUri = QStringLiteral("data:image/png;base64,") + png.toBase64();

    // After the blank picture: base64 that is no image, a header without comma or data, no URI at
    // all, and a real code wrapped in the wrong media type.
    const QString garbage[] = {
        blankUri,
        QStringLiteral("data:image/png;base64,AAAA"),
        QStringLiteral("data:image/png;base64"),
        QStringLiteral("not a data uri at all"),
        QStringLiteral("data:text/plain,") + QString::fromLatin1(capturedCode("x").toLatin1()),
    };
    TerminalQrCode terminal;
    for (const QString &uri : garbage)
        EXPECT_TRUE(terminal.drawingFor(uri).isEmpty()) << uri.left(40).toStdString();
    EXPECT_FALSE(TerminalQrCode::decode(QImage()).has_value());
}

} // namespace
