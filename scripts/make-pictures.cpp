// Draws the status pictures shipped in content/Imags. Run once by hand when they change:
//   g++ -std=c++20 -fPIC scripts/make-pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make-pictures
//   /tmp/make-pictures content/Imags
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <functional>

namespace {
constexpr int kSize = 64;

// A round badge with a soft rim and a white glyph drawn by glyph().
QImage badge(QColor fill, const std::function<void(QPainter &)> &glyph)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(140), 3));
    p.setBrush(fill);
    p.drawEllipse(QRectF(3, 3, kSize - 6, kSize - 6));
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    glyph(p);
    return image;
}

bool save(const QImage &image, const QString &path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QImage ativo = badge(QColor(0, 150, 60), [](QPainter &p) {
        QPainterPath tick;
        tick.moveTo(19, 33);
        tick.lineTo(28, 42);
        tick.lineTo(45, 23);
        p.drawPath(tick);
    });
    const QImage parado = badge(QColor(128, 128, 128), [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(22, 22, 20, 20), 3, 3);
    });
    const QImage erro = badge(QColor(210, 30, 30), [](QPainter &p) {
        p.drawLine(QPointF(32, 17), QPointF(32, 36));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(32, 46), 4.5, 4.5);
    });
    const bool ok = save(ativo, dir + "/ativo.png") && save(parado, dir + "/parado.png")
                    && save(erro, dir + "/erro.png");
    return ok ? 0 : 1;
}
