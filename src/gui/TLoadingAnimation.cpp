/*
 * Draws a ring of bars whose solid one moves a step at each timer tick. Showing the widget starts
 * the timer and hiding it stops it, so a hidden spinner costs no repaints; the step is kept in
 * between.
 */
#include "gui/TLoadingAnimation.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kBars = 12;
}

TLoadingAnimation::TLoadingAnimation(QWidget *parent) : QWidget(parent)
{
    // Twelve steps of 80 ms make a full turn in 960 ms.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kBars;
        update();
    });
}

void TLoadingAnimation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal outer = side * 0.18;
    const qreal inner = outer * 0.45;
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(QColor(0x25, 0xd3, 0x66));
    pen.setWidthF(qMax<qreal>(2.0, side * 0.025));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kBars; ++i) {
        // The bar at the current step is solid; the ones behind it fade out.
        const int age = (m_step - i + kBars) % kBars;
        QColor color = pen.color();
        // At step 2, bar 2 has age 0 and is solid, bar 11 has age (2 - 11 + 12) % 12 = 3 and alpha
        // 0.75, and bar 3 has age 11 and alpha 1/12.
        color.setAlphaF(1.0 - age / static_cast<qreal>(kBars));
        pen.setColor(color);
        painter.setPen(pen);
        // Each angle counts from the top, so the rotation is undone after each bar instead of
        // adding up.
        painter.save();
        painter.rotate(i * 360.0 / kBars);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        painter.restore();
    }
}

void TLoadingAnimation::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void TLoadingAnimation::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
