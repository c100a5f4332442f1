#pragma once

#include <string>

#include <QWidget>

#include "platform/Picture.h"

namespace quorvel {

// An image component that shows its picture stretched over its whole area (the aspect ratio is not kept)
// and reports a click on it.
class TPreviewImage : public QWidget {
    Q_OBJECT

  public:
    explicit TPreviewImage(QWidget* parent = nullptr);

    const TPicture& Picture() const { return FPicture; }
    // Loads the file (TPicture::LoadFromFile); on an error the picture shown stays and the error passes on.
    void LoadPicture(const std::string& fileName);

  signals:
    // A left-button click: pressed and released over the image.
    void Clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    TPicture FPicture;
    bool FPressed = false;
};

}  // namespace quorvel
