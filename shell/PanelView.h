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

    // Takes over the image's place, size and visibility, and repaints.
    void Sync();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel
