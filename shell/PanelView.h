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
    // Sends the areas that the layout changed to the screen at once, where the view already stands at the
    // image's place: a panel drawn while others are still being drawn reaches the screen without waiting for
    // them (Sync then has nothing left to send). Elsewhere Sync does it all.
    void ShowDrawn();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The bitmap the view last asked to be painted.
    qint64 FSyncedKey = 0;
};

}  // namespace quorvel
