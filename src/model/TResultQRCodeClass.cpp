#include "model/TResultQRCodeClass.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>

namespace {

// The last QR code text decoded, shared by the whole process.
std::mutex g_lastQrCodeLock;
QString g_lastQrCode;

// "data:image/png;base64," in front of the data.
constexpr qsizetype kDataUriHeaderLength = 22;
// Up to this many bytes the page has not finished drawing the code.
constexpr qsizetype kIncompleteBytes = 3000;
// A login QR canvas is a few hundred pixels wide; anything far larger is refused unread.
constexpr int kMaxImageSide = 4096;

bool loadPng(const QByteArray &bytes, QImage &image)
{
    // Checked here so that garbage never reaches the decoder, which warns on every such call.
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return false;
    return reader.read(&image);
}

} // namespace

TResultQRCodeClass::TResultQRCodeClass() = default;

TResultQRCodeClass::TResultQRCodeClass(const QString &text)
{
    construct(text);
}

void TResultQRCodeClass::DecodeQrCodeImage()
{
    {
        std::lock_guard lock(g_lastQrCodeLock);
        if (AQrCode == g_lastQrCode) {
            m_imageDif = false;
            return;
        }
        g_lastQrCode = AQrCode;
    }
    m_stream.clear();
    m_success = false;
    m_imageDif = true;
    try {
        const QByteArray buffer = AQrCode.mid(kDataUriHeaderLength).toUtf8() + "\r\n";
        if (buffer.size() <= kIncompleteBytes)
            return;
        m_stream = QByteArray::fromBase64(buffer);
        m_image = QImage();
        m_success = !m_stream.isEmpty() && loadPng(m_stream, m_image);
    } catch (...) {
        m_success = false;
    }
}

void TResultQRCodeClass::ClearLastQrCode()
{
    std::lock_guard lock(g_lastQrCodeLock);
    g_lastQrCode.clear();
}

const jsonmap::FieldTable<TResultQRCodeClass> &TResultQRCodeClass::fields()
{
    static const jsonmap::FieldTable<TResultQRCodeClass> table{
        jsonmap::field("AQrCode", &TResultQRCodeClass::AQrCode),
        jsonmap::computed<TResultQRCodeClass>(
            "AQrCodeSucess", [](const TResultQRCodeClass &o) { return o.AQrCodeSucess(); }),
        jsonmap::computed<TResultQRCodeClass>(
            "AImageDif", [](const TResultQRCodeClass &o) { return o.AImageDif(); }),
    };
    return table;
}
