#pragma once

#include <QTimer>
#include <QWidget>

// The QR window's loading picture: a spinner of twelve fading bars, turning only while shown.
class TLoadingAnimation : public QWidget
{
    Q_OBJECT

public:
    explicit TLoadingAnimation(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {264, 264}; }
    bool turning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
