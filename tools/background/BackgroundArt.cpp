// Draws the default background picture that ships next to the program: a deep blue field that
// darkens to navy, a faint hexagon lattice and a soft light from above.
#include <cmath>
#include <cstdio>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

namespace {

QImage DrawBackground(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient field(0, 0, width * 0.35, height);
    field.setColorAt(0.0, QColor(16, 58, 140));
    field.setColorAt(0.55, QColor(10, 34, 92));
    field.setColorAt(1.0, QColor(5, 14, 46));
    painter.fillRect(image.rect(), field);

    // A lattice of flat-topped hexagons, just visible.
    const double side = height / 27.0;
    const double rowStep = side * std::sqrt(3.0);
    QPainterPath lattice;
    for (int column = -1; column * side * 1.5 < width + side; ++column) {
        const double cx = column * side * 1.5;
        const double offset = (column % 2 != 0) ? rowStep / 2 : 0.0;
        for (double cy = -rowStep + offset; cy < height + rowStep; cy += rowStep) {
            QPolygonF hexagon;
            for (int corner = 0; corner < 6; ++corner) {
                const double angle = M_PI / 3.0 * corner;
                hexagon << QPointF(cx + side * std::cos(angle), cy + side * std::sin(angle));
            }
            hexagon << hexagon.first();
            lattice.addPolygon(hexagon);
        }
    }
    painter.setPen(QPen(QColor(140, 180, 255, 20), std::max(1.0, height / 900.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(lattice);

    // Light from above the top edge, fading out towards the middle.
    QRadialGradient light(width * 0.5, -height * 0.25, height * 1.1);
    light.setColorAt(0.0, QColor(120, 170, 255, 70));
    light.setColorAt(0.6, QColor(60, 110, 220, 18));
    light.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.fillRect(image.rect(), light);

    // Darker corners, so panels and the message line stand out at the edges.
    QRadialGradient vignette(width * 0.5, height * 0.5, std::hypot(width, height) * 0.55);
    vignette.setColorAt(0.0, QColor(0, 0, 0, 0));
    vignette.setColorAt(0.75, QColor(0, 0, 0, 30));
    vignette.setColorAt(1.0, QColor(0, 0, 10, 110));
    painter.fillRect(image.rect(), vignette);
    painter.end();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    const QImage image = DrawBackground(1920, 1080);
    if (!image.save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
