#include "settings/Image.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace quorvel {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TImage::LoadPicture(const std::string& fileName) {
    FPicture.LoadFromFile(fileName);
    FStretched = QImage();
    update();
}

void TImage::resizeEvent(QResizeEvent* event) {
    FStretched = QImage();
    QWidget::resizeEvent(event);
}

void TImage::paintEvent(QPaintEvent* event) {
    if (FPicture.Empty())
        return;
    // Stretching a full-screen picture on every repaint would cost more than the panels' drawing.
    if (FStretched.size() != size())
        FStretched = FPicture.ToImage(width(), height());
    if (FStretched.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(event->rect(), FStretched, event->rect());
}

void TImage::mousePressEvent(QMouseEvent* event) {
    // Taking the left press keeps the release here; other buttons go on to the parent.
    FPressed = event->button() == Qt::LeftButton;
    if (FPressed)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        emit Clicked();
}

}  // namespace quorvel
