#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QString>

#include "core/Color.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawList.h"
#include "graphics/TextWidths.h"

class QPainter;

namespace quorvel {

// Points to pixels as the platform does it: a * b / c rounded to the nearest integer, halves away
// from zero; 64-bit inside, saturated to 32 bits.
int MulDiv(int a, int b, int c);

enum class TFontStyle { Plain, Bold };

// A font description with the platform's height rules. Height < 0: the character height (em size) in
// pixels; Height > 0: the line height, internal leading included, which selects the largest pixel size
// whose line height does not exceed it; Height = 0: the default size, 8 points. Height reads back
// exactly what was written.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    TFontStyle Style = TFontStyle::Plain;
    TColor Color = clBlack;
    // The vertical resolution that converts points; the canvas sets it from the screen.
    int PixelsPerInch = 96;

    // The size in points: -MulDiv(Height, 72, PixelsPerInch).
    int Size() const { return -MulDiv(Height, 72, PixelsPerInch); }
    // Sets Height to -MulDiv(points, PixelsPerInch, 72).
    void SetSize(int points) { Height = -MulDiv(points, PixelsPerInch, 72); }
};

enum class TBrushStyle { Solid, Clear };

// The fill of FillRect and of the opaque text background.
struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::Solid;
};

// A solid pen.
struct TPen {
    TColor Color = clBlack;
    int Width = 1;
};

enum class TBkMode { Opaque, Transparent };

class TFontCache;

// One font at one pixel size, with the widths of the texts measured in it so far.
class TFontFace {
  public:
    // The cache bounds the texts the face keeps, together with those of its other faces. tables: where width
    // tables that model the font come from, or null to shape every text.
    TFontFace(const QString& family, bool bold, int pixelSize, TFontCache& cache, TTextWidthSource* tables = nullptr);

    const QFont& Font() const { return FFont; }
    int PixelSize() const { return FPixelSize; }
    // Ascent plus descent: the height of a line of text.
    int LineHeight() const { return FLineHeight; }
    int Ascent() const { return FAscent; }
    // The advance of the text as one line, as drawing lays it out (kerning included).
    int Width(const QString& text);
    // A text laid out once for drawing in this font, and the rows its glyphs may cover, from the top of its
    // line: glyphs of a fallback font can reach well beyond the line.
    struct TPrepared {
        QStaticText Text;
        int InkTop = 0;
        int InkBottom = 0;
        // The columns its glyphs may cover, from the left of its line.
        int InkLeft = 0;
        int InkRight = 0;
    };
    const TPrepared& Prepared(const QString& text);
    // The text as glyphs from the width tables, the same pixels as the prepared text, its first glyph's origin
    // on the baseline at (0, TableAscent()); nothing where the tables do not model the text. Their glyphs keep
    // within the line.
    std::optional<QGlyphRun> TableGlyphs(const QString& text);
    qreal TableAscent() const;
    // The bounds of the glyphs of TableGlyphs, from the same origin.
    std::optional<QRectF> TableInk(const QString& text);

    // Forgets the widths and the prepared texts.
    void ClearTexts();

  private:
    friend class TFontCache;
    TFontCache& FCache;
    QFont FFont;
    QFontMetrics FMetrics;
    int FPixelSize;
    int FLineHeight;
    int FAscent;
    QHash<QString, int> FWidths;
    QHash<QString, TPrepared> FPrepared;
    // Widths without shaping, for the fonts whose shaping they model.
    std::unique_ptr<TTextWidths> FTables;
};

// The fonts resolved and the widths measured so far, shared by the canvases of a window so that the
// fitting of cell texts, which measures the same texts at the same heights again and again, and the
// second layout pass, measure each text once.
class TFontCache {
  public:
    TFontCache();
    ~TFontCache();
    TFontCache(const TFontCache&) = delete;
    TFontCache& operator=(const TFontCache&) = delete;

    // The face for a family, style and non-zero height (the TFont rules).
    TFontFace& Face(const std::string& name, bool bold, int height);
    // Changes whenever faces are dropped; a canvas holding a face checks it.
    std::uint64_t Generation() const { return FGeneration; }

    // Pixel sizes beyond this are drawn at this size.
    static constexpr int kMaxPixelSize = 4096;
    // The most widths and prepared texts kept over all faces: well above what one refresh of the largest
    // report measures and draws, so that both layout passes find their texts, but a bound over a long run
    // of messages that each bring new texts. Going over forgets them all; they are measured again.
    static constexpr int kMaxWidths = 1 << 16;
    static constexpr int kMaxPrepared = 1 << 13;
    // The widths and prepared texts kept now, over all faces.
    int WidthCount() const { return FWidthCount; }
    int PreparedCount() const { return FPreparedCount; }

    // Whether new faces measure and draw through width tables where these model the font (the default)
    // or always by shaping the whole text; the pictures are the same. Drops the faces made so far.
    void SetUseTables(bool use);
    bool UseTables() const { return FUseTables; }

  private:
    friend class TFontFace;
    // Makes room for one more width or prepared text, forgetting every face's texts when the bound is met.
    void AddWidth();
    void AddPrepared();
    void ClearTexts();

    struct TKey {
        std::string Name;
        bool Bold;
        int Value;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const;
    };
    TFontFace& FaceAtPixelSize(const std::string& name, bool bold, int pixelSize);

    std::unordered_map<TKey, std::unique_ptr<TFontFace>, TKeyHash> FFaces;
    // Positive heights to the pixel size they select.
    std::unordered_map<TKey, int, TKeyHash> FLineHeights;
    std::uint64_t FGeneration = 0;
    int FWidthCount = 0;
    int FPreparedCount = 0;
    bool FUseTables = true;
    TTextWidthSource FWidthSource;
};

// Drawing on an image or a bitmap with the platform's canvas rules: integer pixels, half-open fill rectangles,
// text placed by the top-left corner of its character cell. On a null image nothing is drawn but text
// is still measured. The image must not be resized while the canvas lives.
class TCanvas {
  public:
    // Draws on image (may be null); pixelsPerInch converts font sizes in points.
    TCanvas(QImage& image, TFontCache& fonts, int pixelsPerInch);
    // Draws on the bitmap, the same pixels as on an image; it can be painted or read once the canvas is gone.
    TCanvas(TBitmap& bitmap, TFontCache& fonts, int pixelsPerInch);
    // Draws nothing but takes every operation down in the list, for a bitmap of the list's size: measured
    // and laid out as on a bitmap of that size.
    TCanvas(TDrawList& record, TFontCache& fonts, int pixelsPerInch);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TFont Font;
    TBrush Brush;
    TPen Pen;

    // Whether anything drawn reaches pixels (the image or bitmap is not null).
    bool CanDraw() const { return FPainter != nullptr || FBitmap != nullptr || FRecord != nullptr; }

    // Draws the operations of a recorded list that reach the areas, held to each area in turn: inside the areas
    // the pixels of the whole list drawn on its own. Each area costs a pass over the list: give few.
    void Replay(const TDrawList& list, const std::vector<QRect>& areas);

    // Fills left <= x < right, top <= y < bottom with the brush colour; an empty or inverted rectangle
    // fills nothing.
    void FillRect(int left, int top, int right, int bottom);
    // Sets the pen position.
    void MoveTo(int x, int y);
    // Draws a line from the pen position to the point with the pen, centred on the path, and moves the
    // pen there. Wider pens cover their ends (square ends, the same pixels as round ones for width 3);
    // a pen of width 1 leaves out the end point.
    void LineTo(int x, int y);
    // Draws the text in the font colour with the top-left of its first character cell at (x, y); in
    // opaque mode its box is filled with the brush colour first.
    void TextOut(int x, int y, const QString& text);
    // Width of the text as one line in the current font.
    int TextWidth(const QString& text);
    // Height of a line of the current font, whatever the text.
    int TextHeight(const QString& text);
    // Whether text fills its box (opaque) or lets the fills below show (transparent).
    void SetBkMode(TBkMode mode) { FBkMode = mode; }
    TBkMode BkMode() const { return FBkMode; }

    // The resolved current font.
    TFontFace& Face();

  private:
    void FillPixels(long long left, long long top, long long right, long long bottom, TColor color);
    // FillPixels with the colour already as Qt draws it.
    void FillRgb(long long left, long long top, long long right, long long bottom, QRgb rgb);
    // The painter for drawing on rows top to bottom - 1, set up for drawing; null where nothing can be drawn.
    QPainter* PainterFor(long long top, long long bottom);
    // Something other than a fill changed pixels: the last fill's rectangle may no longer be solid.
    void Drawn() { FSolidColor.reset(); }
    // The text's glyphs in the face and colour, their line's top-left at (x, y).
    void PaintText(TFontFace& face, int x, int y, const QString& text, QRgb color);
    // A line that is neither level nor upright, with a pen of the width and colour.
    void PaintLine(QPoint from, QPoint to, int width, QRgb color);
    // The pixels a text's glyphs may cover, with a pixel more each way.
    QRect TextBox(TFontFace& face, int x, int y, const QString& text);
    // The size of the image or bitmap drawn on, or of the bitmap a list is taken down for.
    QSize TargetSize() const;

    // Either an image, with a painter on it when it is not null, a bitmap, or a list that takes the drawing down.
    QImage* FImage = nullptr;
    TBitmap* FBitmap = nullptr;
    TDrawList* FRecord = nullptr;
    // While replaying: the area that drawing is held to, and the painter last held to it.
    std::optional<QRect> FClip;
    const QPainter* FClippedPainter = nullptr;
    TFontCache& FFonts;
    std::unique_ptr<QPainter> FPainter;
    TBkMode FBkMode = TBkMode::Opaque;
    int FPenX = 0;
    int FPenY = 0;

    // The face of the last font used, and what it was resolved from.
    TFontFace* FFace = nullptr;
    std::uint64_t FFaceGeneration = 0;
    std::string FFaceName;
    TFontStyle FFaceStyle = TFontStyle::Plain;
    int FFaceHeight = 0;
    int FFacePixelsPerInch = 0;
    // The face set on the painter last used for text, and that painter.
    const TFontFace* FPainterFace = nullptr;
    const QPainter* FTextPainter = nullptr;
    // The colour of the pen set on that painter for text, while no other pen was set since.
    std::optional<QRgb> FTextPen;
    std::uint64_t FPainterGeneration = 0;
    // The rectangle of the last fill, solid in its colour until something else is drawn: a fill of the same
    // colour inside it changes no pixel and is left out.
    QRect FSolidRect;
    std::optional<QRgb> FSolidColor;
};

// The colour as Qt draws it: system colours resolved, then the low 24 bits (any kind byte dropped).
QRgb ToQRgb(TColor color);

}  // namespace quorvel
