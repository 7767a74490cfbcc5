/*
 * Turns a captured data URI into block-character text. drawingFor cuts off the URI header, has
 * decode read the picture's bytes, and passes them to render unless they equal the last text
 * drawn. render and width both go through encode, so they agree on the size. Only drawingFor keeps
 * state between calls, in m_lastText.
 */
#include "app/TerminalQrCode.h"

#include <memory>
#include <qrencode.h>
#include <zbar.h>

using namespace zbar; // its C interface lives in this namespace when read as C++

namespace {

struct QrDeleter
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};
using QrPointer = std::unique_ptr<QRcode, QrDeleter>;

// Null for empty text or when the library fails, as with text too long for the largest code;
// version 0 lets it pick the smallest size that fits.
QrPointer encode(const QByteArray &text)
{
    if (text.isEmpty())
        return nullptr;
    // Level L keeps the code smallest: the terminal, not damage, limits the reading.
    return QrPointer(QRcode_encodeData(int(text.size()),
                                       reinterpret_cast<const unsigned char *>(text.constData()), 0,
                                       QR_ECLEVEL_L));
}

// Whether the module at (x, y) of the drawing, quiet zone included, is dark.
bool darkAt(const QRcode &code, int x, int y)
{
    const int inner = code.width;
    x -= TerminalQrCode::QuietZone;
    y -= TerminalQrCode::QuietZone;
    // Outside the code is quiet zone, hence light. With a 21-module code, x = 4 maps to 0 and x =
    // 24 to 20, while 3 and 25 fall outside.
    if (x < 0 || y < 0 || x >= inner || y >= inner)
        return false;
    // Only the lowest bit is the colour; the others are the library's flags.
    return code.data[y * inner + x] & 1;
}

} // namespace

std::optional<QByteArray> TerminalQrCode::decode(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width(), h = gray.height();
    // QImage pads each row to a multiple of four bytes, zbar expects none: a 30-pixel row occupies
    // 32. So rows are copied without padding.
    QByteArray pixels;
    pixels.reserve(w * h);
    for (int y = 0; y < h; ++y)
        pixels.append(reinterpret_cast<const char *>(gray.constScanLine(y)), w);

    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    // Everything off first, then QR on; the reverse order would disable QR too.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    // Binary contents come back as they are, not guessed into some character set.
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_t *zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, unsigned(w), unsigned(h));
    // The null handler leaves the buffer ours, so pixels must outlive zimage.
    zbar_image_set_data(zimage, pixels.constData(), size_t(pixels.size()), nullptr);

    std::optional<QByteArray> text;
    if (zbar_scan_image(scanner, zimage) > 0) {
        const zbar_symbol_t *symbol = zbar_image_first_symbol(zimage);
        if (symbol)
            text = QByteArray(zbar_symbol_get_data(symbol),
                              qsizetype(zbar_symbol_get_data_length(symbol)));
    }
    // The symbol's bytes belong to zbar; text already holds its own copy.
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return text;
}

int TerminalQrCode::width(const QByteArray &text)
{
    const QrPointer code = encode(text);
    return code ? code->width + 2 * QuietZone : 0;
}

QString TerminalQrCode::render(const QByteArray &text)
{
    const QrPointer code = encode(text);
    if (!code)
        return {};
    const int size = code->width + 2 * QuietZone;
    QString out;
    out.reserve((size + 1) * (size / 2 + 1));
    for (int y = 0; y < size; y += 2) {
        for (int x = 0; x < size; ++x) {
            const bool topLight = !darkAt(*code, x, y);
            // A 21-module code gives size 29: the last pass, y = 28, has no lower row, which stays
            // blank.
            const bool bottomLight = y + 1 < size ? !darkAt(*code, x, y + 1) : false;
            if (topLight && bottomLight)
                out += QChar(0x2588); // full block
            else if (topLight)
                out += QChar(0x2580); // upper half
            else if (bottomLight)
                out += QChar(0x2584); // lower half
            else
                out += QLatin1Char(' ');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString TerminalQrCode::drawingFor(const QString &dataUri)
{
    if (dataUri.isEmpty()) {
        m_lastText.clear(); // the code was withdrawn: the next one is news, even the same
        return {};
    }
    const qsizetype comma = dataUri.indexOf(QLatin1Char(','));
    if (!dataUri.startsWith(QLatin1String("data:image/")) || comma < 0)
        return {};
    const QByteArray png = QByteArray::fromBase64(dataUri.mid(comma + 1).toLatin1());
    const std::optional<QByteArray> text = decode(QImage::fromData(png));
    if (!text || text->isEmpty() || *text == m_lastText)
        return {};
    const QString drawing = render(*text);
    // Remembered only once drawn, so a failed drawing is tried again.
    if (!drawing.isEmpty())
        m_lastText = *text;
    return drawing;
}
