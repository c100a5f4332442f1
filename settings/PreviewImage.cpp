/*
 * Paints a picture over the widget and turns a left press and release into one Clicked signal,
 * with FPressed carrying the press across to the release.
 */
#include "settings/PreviewImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorvel {

TPreviewImage::TPreviewImage(QWidget* parent) : QWidget(parent) {}

void TPreviewImage::LoadPicture(const std::string& fileName) {
    FPicture.LoadFromFile(fileName);
    update();
}

void TPreviewImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    FPicture.Draw(painter, QRectF(rect()));
}

void TPreviewImage::mousePressEvent(QMouseEvent* event) {
    FPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TPreviewImage::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release here even when the pointer has left the widget, so the position is
    // tested too.
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    event->accept();
    // Emitted last, so a directly connected slot finds the press already cleared.
    if (click)
        emit Clicked();
}

}  // namespace quorvel
