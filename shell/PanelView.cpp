#include "shell/PanelView.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>

namespace quorvel {

TPanelView::TPanelView(QWidget* parent) : QWidget(parent) {
    // The bitmap always covers the whole control, so nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void TPanelView::Sync() {
    setGeometry(Image.Left, Image.Top, std::max(Image.Width, 0), std::max(Image.Height, 0));
    setVisible(Image.Visible);
    // Moving, resizing and showing repaint by themselves as far as needed; otherwise only the areas that the
    // layout changed go to the screen.
    if (Image.Bitmap.Key() != FSyncedKey) {
        FSyncedKey = Image.Bitmap.Key();
        if (Image.Changed.isEmpty())
            update();
        else
            update(Image.Changed);
    }
    Image.Changed = QRegion();
}

void TPanelView::ShowDrawn() {
    if (!isVisible() || geometry() != QRect(Image.Left, Image.Top, Image.Width, Image.Height) ||
        Image.Bitmap.Key() == FSyncedKey || Image.Changed.isEmpty())
        return;
    FSyncedKey = Image.Bitmap.Key();
    repaint(Image.Changed);
    Image.Changed = QRegion();
}

void TPanelView::paintEvent(QPaintEvent* event) {
    if (Image.Bitmap.IsNull())
        return;
    QPainter painter(this);
    // One rectangle at a time as the clip: the raster engine then copies rows straight, where the region as a
    // whole would send every row through its span functions and a thread pool.
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        Image.Bitmap.Paint(painter, QPoint(0, 0), part);
    }
}

}  // namespace quorvel
