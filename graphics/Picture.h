#pragma once

#include <memory>
#include <string>

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;
class QSvgRenderer;

namespace quorvel {

// A picture loaded from a file: a raster image (bmp, ico, jpg, jpeg, png, gif) or a metafile (emf, wmf).
// Metafiles are kept as drawings, so a stretched metafile stays sharp. Copies share the loaded data.
class TPicture {
  public:
    // Loads the file, choosing the loader by the extension in any letter case. An unknown extension raises
    // EInvalidGraphic "Unknown picture file extension (.%s)", a file that cannot be read or decoded raises
    // EInvalidGraphic naming the file; either way the picture loaded before stays.
    void LoadFromFile(const std::string& fileName);

    // Whether nothing has been loaded.
    bool Empty() const { return FImage.isNull() && !FDrawing; }
    // The natural size in pixels (0 when empty).
    int Width() const;
    int Height() const;

    // Draws the picture stretched to fill the rectangle; an empty picture draws nothing.
    void Draw(QPainter& painter, const QRectF& rect) const;
    // The picture as an image of the given size, stretched; a null image when empty or the size is empty.
    QImage ToImage(int width, int height) const;
    // The picture as an image of its natural size.
    QImage ToImage() const { return ToImage(Width(), Height()); }
    // The picture stretched over a field of the colour, as an image without alpha; a null image when empty or
    // the size is empty. A bitmap without alpha of exactly that size is shared, not copied: a full-screen
    // background then takes its memory once.
    QImage ToOpaqueImage(int width, int height, const QColor& under) const;

  private:
    QImage FImage;
    std::shared_ptr<QSvgRenderer> FDrawing;
};

}  // namespace quorvel
