#pragma once

#include <string>

#include <QImage>
#include <QWidget>

#include "platform/Picture.h"

namespace quorvel {

// The platform's image control with stretching on: shows its picture stretched to its own size. With no
// picture it draws nothing, so the parent's colour shows through.
class TImage : public QWidget {
    Q_OBJECT

  public:
    explicit TImage(QWidget* parent = nullptr);

    const TPicture& Picture() const { return FPicture; }
    // Loads the file into the picture (TPicture::LoadFromFile); on an error the picture shown stays.
    void LoadPicture(const std::string& fileName);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    TPicture FPicture;
    // The picture stretched to the current size, made when first painted at that size.
    QImage FStretched;
};

}  // namespace quorvel
