#pragma once

#include <vector>

#include <QFont>
#include <QRect>
#include <QString>

class QColor;
class QPainter;

namespace quorvel {

// A caption with its ampersands resolved: "&x" underlines x, "&&" shows one "&", a final lone "&" shows nothing.
struct TAcceleratedText {
    QString Text;
    // Positions in Text of the underlined characters, ascending.
    std::vector<int> Underlined;
};

// Resolves the ampersands of a caption.
TAcceleratedText ResolveAmpersands(const QString& caption);

// The message line, as the window shows it and the renderer draws it: 16 pixels from the left edge, its top 54
// pixels above the bottom edge, 24 pixels high and as wide as its text; white "MS Sans Serif" 19 pixels high on
// black.
struct TMessageLine {
    static constexpr int Left = 16;
    static constexpr int AboveBottom = 54;
    static constexpr int Height = 24;

    // Its place in a window of the height, for a text of the width.
    static QRect Box(int windowHeight, int width) { return QRect(Left, windowHeight - AboveBottom, width, Height); }
    // Its font: whole-pixel advances, as the drawing's other texts.
    static QFont Font();
    // The width of the resolved text in the font; underlining changes no advance.
    static int Width(const QFont& font, const TAcceleratedText& text);
    // Fills the box with the background and draws the resolved text at its top left in the colour, the underlined
    // characters with an underline.
    static void Draw(QPainter& painter, const QRect& box, const QFont& font, const QColor& background,
                     const QColor& color, const TAcceleratedText& text);
};

}  // namespace quorvel
