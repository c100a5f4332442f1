#pragma once

#include <QWidget>

#include "render/PanelLayout.h"

namespace quorvel {

// Shows one panel image on the main window: its bitmap, unscaled from the top-left corner, at the image's place.
class TPanelView : public QWidget {
    Q_OBJECT

  public:
    explicit TPanelView(QWidget* parent);

    // What the layout works on.
    TPanelImage Image;

    // Takes over the image's place, size and visibility, and repaints where the bitmap changed: a panel that
    // the layout kept as it was is not sent to the screen again, and of one it changed only the changed areas.
    void Sync();
    // Sends a panel that was just drawn to the screen at once, so that it does not wait for the panels still
    // being drawn (Sync then has nothing left to send): where the view already stands at the image's place, the
    // areas that the layout changed; where the view is hidden, as for a report's first panels, it comes onto
    // the window at the image's place and paints all of it but coveredAbove (in the window's coordinates), the
    // places of the panels that will lie over it, which paint their own parts when they come. A view that
    // must move, or a window that is not shown, is left to Sync.
    void ShowDrawn(const QRegion& coveredAbove);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The bitmap the view last asked to be painted.
    qint64 FSyncedKey = 0;
};

}  // namespace quorvel
