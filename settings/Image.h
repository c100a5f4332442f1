#pragma once

#include <string>

#include <QImage>
#include <QWidget>

#include "graphics/Picture.h"

namespace quorvel {

// The platform's image control with stretching on: shows its picture stretched over its whole area (the
// aspect ratio is not kept) and reports a click on it. With no picture it draws nothing, so the parent's
// colour shows through; so it does through a picture's transparent parts, which assumes a parent filled
// with its window colour.
class TImage : public QWidget {
    Q_OBJECT

  public:
    explicit TImage(QWidget* parent = nullptr);

    const TPicture& Picture() const { return FPicture; }
    // Loads the file into the picture (TPicture::LoadFromFile); on an error the picture shown stays and
    // the error passes on.
    void LoadPicture(const std::string& fileName);

  signals:
    // A left-button click: pressed and released over the image.
    void Clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The picture stretched to the current size over the window colour.
    QImage Stretched() const;

    TPicture FPicture;
    // The picture stretched to the current size, made when first painted at that size.
    QImage FStretched;
    bool FPressed = false;
};

}  // namespace quorvel
