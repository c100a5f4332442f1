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
    // The control then paints every pixel of its own, so the parent's fill beneath it can be left out.
    setAttribute(Qt::WA_OpaquePaintEvent, !FPicture.Empty());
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
        FStretched = Stretched();
    QPainter painter(this);
    if (FStretched.isNull())
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
    else
        painter.drawImage(event->rect(), FStretched, event->rect());
}

QImage TImage::Stretched() const {
    // Where the picture is transparent the parent's colour shows, as drawn over the parent's own fill; one
    // plain copy of this then repaints the control, with nothing painted beneath it first.
    return FPicture.ToOpaqueImage(width(), height(), palette().color(QPalette::Window));
}

void TImage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        FStretched = QImage();
    QWidget::changeEvent(event);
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
