#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

// The login QR code for a machine without a desktop: the code the page shows is read back from
// its captured picture (zbar) and drawn again (libqrencode) as text for standard error, two
// modules per character cell with half blocks, so that a phone camera reads it off an 80-column
// terminal. Light modules are drawn, dark ones left blank, as on a dark terminal background.
class TerminalQrCode
{
public:
    // The text of the first QR code found in image; nothing when there is none.
    static std::optional<QByteArray> decode(const QImage &image);
    // text encoded again and drawn with a quiet zone; empty when it cannot be encoded.
    static QString render(const QByteArray &text);
    // Columns the drawing of text takes (0 when it cannot be encoded).
    static int width(const QByteArray &text);

    // For each captured code (a PNG data URI): the drawing to print, or empty when the picture
    // holds no readable code or shows the same code as the last one drawn.
    QString drawingFor(const QString &dataUri);

    static constexpr int QuietZone = 4; // modules of light border on every side

private:
    QByteArray m_lastText;
};
