/*
 * Draws fills, lines and text on a QImage or a TBitmap, or records them in a TDrawList that Replay
 * later paints area by area. Each operation clips itself to the target, then is either recorded or
 * painted, and both direct drawing and Replay end in FillRgb, PaintLine and PaintText. Fonts come
 * from TFontCache, which owns the faces and bounds how many texts they remember. Dropping its
 * faces raises a generation number, which canvases compare before they use a face pointer they
 * kept. TCanvas also remembers the font, pen and clip set on its painter, so code that changes one
 * of these must update that memory.
 */
#include "graphics/Canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "core/SystemColors.h"

namespace quorvel {

namespace {

int Saturate(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Faces are few (a family, a style and a pixel size each); the bound only guards against a run of
// ever new sizes.
constexpr std::size_t kMaxFaces = 2048;

}  // namespace

// Multiplies in 64 bits, so the product cannot overflow, and clamps the result to int. MulDiv(8,
// 96, 72) is 768 / 72 = 10 with remainder 48, and twice 48 is at least 72, so it gives 11. A
// divisor of 0 gives -1, which a real quotient can also be.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    long long quotient = product / c;
    const long long remainder = product % c;
    // Halves and more go away from zero.
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<long long>(c)))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    return Saturate(quotient);
}

// The lowest byte of a TColor is red and the third is blue, the reverse of QRgb: 0x0080FF becomes
// red 255, green 128, blue 0.
QRgb ToQRgb(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return qRgb(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TFontFace::TFontFace(const QString& family, bool bold, int pixelSize, TFontCache& cache, TTextWidthSource* tables)
    : FCache(cache), FFont(family), FMetrics(FFont), FPixelSize(pixelSize) {
    FFont.setPixelSize(pixelSize);
    FFont.setBold(bold);
    // Whole-pixel advances, as the platform measures, and the same on every screen.
    FFont.setHintingPreference(QFont::PreferFullHinting);
    FFont.setStyleStrategy(QFont::NoSubpixelAntialias);
    // QFontMetrics keeps the font as it was when the metrics were made, so they are made again
    // once all settings are in place. The tables are asked for after that for the same reason.
    FMetrics = QFontMetrics(FFont);
    FLineHeight = FMetrics.height();
    FAscent = FMetrics.ascent();
    if (tables != nullptr)
        FTables = tables->TablesFor(FFont);
}

std::optional<QGlyphRun> TFontFace::TableGlyphs(const QString& text) {
    if (!FTables)
        return std::nullopt;
    return FTables->Glyphs(text);
}

qreal TFontFace::TableAscent() const {
    return FTables ? FTables->Ascent() : FAscent;
}

std::optional<QRectF> TFontFace::TableInk(const QString& text) {
    if (!FTables)
        return std::nullopt;
    return FTables->Ink(text);
}

// Asks the tables first and falls back to measuring where there are none or they give no width for
// this text. Only measured widths are remembered here.
int TFontFace::Width(const QString& text) {
    if (FTables) {
        if (const std::optional<int> width = FTables->Width(text))
            return *width;
    }
    const auto found = FWidths.constFind(text);
    if (found != FWidths.constEnd())
        return found.value();
    // Counted before the insertion, because reaching the limit clears the texts of every face,
    // this one included, and would take the new entry with it.
    FCache.AddWidth();
    const int width = FMetrics.horizontalAdvance(text);
    FWidths.insert(text, width);
    return width;
}

// The reference points into FPrepared, which AddPrepared or AddWidth may clear through the cache,
// so use it before another text is measured or prepared.
const TFontFace::TPrepared& TFontFace::Prepared(const QString& text) {
    const auto found = FPrepared.constFind(text);
    if (found != FPrepared.constEnd())
        return found.value();
    FCache.AddPrepared();
    TPrepared prepared{QStaticText(text)};
    prepared.Text.setTextFormat(Qt::PlainText);
    prepared.Text.setPerformanceHint(QStaticText::AggressiveCaching);
    prepared.Text.prepare(QTransform(), FFont);
    // The ink of the glyphs where the layout places them, fallback fonts and stacked marks included; a pixel
    // more each way for antialiasing.
    QTextLayout layout(text, FFont);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QRectF ink;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            ink |= font.boundingRect(glyphs[i]).translated(positions[i]);
    }
    // Rounded outwards, then widened by one: ink from -2.3 to 13.2 gives InkTop -4 and InkBottom
    // 15. The bottom and right values are exclusive.
    prepared.InkTop = static_cast<int>(std::floor(ink.top())) - 1;
    prepared.InkBottom = static_cast<int>(std::ceil(ink.bottom())) + 1;
    prepared.InkLeft = static_cast<int>(std::floor(ink.left())) - 1;
    prepared.InkRight = static_cast<int>(std::ceil(ink.right())) + 1;
    return FPrepared.insert(text, prepared).value();
}

void TFontFace::ClearTexts() {
    FWidths.clear();
    FPrepared.clear();
}

std::size_t TFontCache::TKeyHash::operator()(const TKey& key) const {
    return std::hash<std::string>()(key.Name) ^ (std::hash<int>()(key.Value) * 31 + (key.Bold ? 17 : 0));
}

TFontCache::TFontCache() = default;
TFontCache::~TFontCache() = default;

// The count covers the texts of all faces together, so reaching the limit empties all of them and
// starts again from 0.
void TFontCache::AddWidth() {
    if (FWidthCount >= kMaxWidths)
        ClearTexts();
    ++FWidthCount;
}

void TFontCache::AddPrepared() {
    if (FPreparedCount >= kMaxPrepared)
        ClearTexts();
    ++FPreparedCount;
}

void TFontCache::ClearTexts() {
    for (auto& [key, face] : FFaces)
        face->ClearTexts();
    FWidthCount = 0;
    FPreparedCount = 0;
}

// A face takes its tables when it is built, so a switch has to drop every face. References handed
// out earlier become invalid, which the new generation tells their holders.
void TFontCache::SetUseTables(bool use) {
    FUseTables = use;
    FFaces.clear();
    FLineHeights.clear();
    FWidthCount = 0;
    FPreparedCount = 0;
    ++FGeneration;
}

// Faces are held by pointer, so a returned reference outlives the adding of others. It ends when
// the cache is emptied, here at the limit or in SetUseTables.
TFontFace& TFontCache::FaceAtPixelSize(const std::string& name, bool bold, int pixelSize) {
    TKey key{name, bold, pixelSize};
    auto found = FFaces.find(key);
    if (found != FFaces.end())
        return *found->second;
    if (FFaces.size() >= kMaxFaces) {
        FFaces.clear();
        FLineHeights.clear();
        FWidthCount = 0;
        FPreparedCount = 0;
        ++FGeneration;
    }
    auto face = std::make_unique<TFontFace>(QString::fromStdString(name), bold, pixelSize, *this,
                                            FUseTables ? &FWidthSource : nullptr);
    return *FFaces.emplace(std::move(key), std::move(face)).first->second;
}

// A negative height is a pixel size, so -11 gives 11 pixels. Zero or a positive height is the line
// height to fit, and the pixel size found for it is remembered in FLineHeights.
TFontFace& TFontCache::Face(const std::string& name, bool bold, int height) {
    if (height < 0) {
        // Widened before the sign changes, since the lowest int has no positive counterpart.
        const long long pixels = -static_cast<long long>(height);
        return FaceAtPixelSize(name, bold, static_cast<int>(std::min<long long>(pixels, kMaxPixelSize)));
    }
    TKey key{name, bold, height};
    const auto known = FLineHeights.find(key);
    if (known != FLineHeights.end())
        return FaceAtPixelSize(name, bold, known->second);
    // The largest pixel size whose line height fits; line heights grow with the pixel size, so walk
    // from the height itself down to the first that fits, or up while the next one still fits.
    const int limit = std::min(height, kMaxPixelSize);
    // At least 1, so a height that not even the smallest size fits still yields a face, of 1
    // pixel.
    int size = std::max(limit, 1);
    if (FaceAtPixelSize(name, bold, size).LineHeight() > height) {
        while (size > 1 && FaceAtPixelSize(name, bold, size).LineHeight() > height)
            --size;
    } else {
        while (size < kMaxPixelSize && FaceAtPixelSize(name, bold, size + 1).LineHeight() <= height)
            ++size;
    }
    FLineHeights.emplace(std::move(key), size);
    // Looked up anew, because the walk creates a face for each size it tries and may have emptied
    // the cache on the way.
    return FaceAtPixelSize(name, bold, size);
}

TCanvas::TCanvas(QImage& image, TFontCache& fonts, int pixelsPerInch) : FImage(&image), FFonts(fonts) {
    Font.PixelsPerInch = pixelsPerInch;
    if (!image.isNull()) {
        FPainter = std::make_unique<QPainter>(&image);
        FPainter->setRenderHint(QPainter::TextAntialiasing, true);
    }
}

TCanvas::TCanvas(TBitmap& bitmap, TFontCache& fonts, int pixelsPerInch) : FFonts(fonts) {
    Font.PixelsPerInch = pixelsPerInch;
    if (!bitmap.IsNull())
        FBitmap = &bitmap;
}

TCanvas::TCanvas(TDrawList& record, TFontCache& fonts, int pixelsPerInch) : FFonts(fonts) {
    Font.PixelsPerInch = pixelsPerInch;
    if (!record.Size.isEmpty())
        FRecord = &record;
}

TCanvas::~TCanvas() {
    if (FBitmap != nullptr)
        FBitmap->EndPainting();
}

// Returns the painter for rows top to bottom - 1 with the clip in force, or null where the clip
// leaves no rows or the bitmap cannot hold them. On a bitmap the painter may differ from call to
// call, as the head and the foot have one each.
QPainter* TCanvas::PainterFor(long long top, long long bottom) {
    QPainter* painter = FPainter.get();
    if (FClip) {
        top = std::max<long long>(top, FClip->top());
        bottom = std::min<long long>(bottom, FClip->bottom() + 1LL);
        if (top >= bottom)
            return nullptr;
    }
    if (FBitmap != nullptr) {
        bool fresh = false;
        painter = FBitmap->Painter(Saturate(top), Saturate(bottom), &fresh);
        if (painter == nullptr)
            return nullptr;
        if (fresh)
            painter->setRenderHint(QPainter::TextAntialiasing, true);
        // Each painter carries its own font and pen, so what is remembered of the last one says
        // nothing about this one.
        if (fresh || painter != FTextPainter) {
            FPainterFace = nullptr;
            FTextPen.reset();
        }
        // A new painter may lie at the address of an ended one, so comparing pointers alone could
        // take its clip as already set.
        if (fresh)
            FClippedPainter = nullptr;
    }
    if (painter == nullptr)
        return nullptr;
    if (FClip) {
        if (painter != FClippedPainter) {
            painter->setClipRect(*FClip);
            FClippedPainter = painter;
        }
    } else if (painter->hasClipping()) {
        painter->setClipping(false);
    }
    return painter;
}

// Reads FImage when there is neither a list nor a bitmap, so callers check CanDraw first.
QSize TCanvas::TargetSize() const {
    if (FRecord != nullptr)
        return FRecord->Size;
    return FBitmap != nullptr ? FBitmap->Size() : FImage->size();
}

// Keeps the last face while the font's fields stay the same. The generation is compared too,
// because the pointer dangles once the cache has dropped its faces.
TFontFace& TCanvas::Face() {
    if (FFace == nullptr || FFaceGeneration != FFonts.Generation() || FFaceHeight != Font.Height ||
        FFaceStyle != Font.Style || FFacePixelsPerInch != Font.PixelsPerInch || FFaceName != Font.Name) {
        // Height 0 stands for 8 points, which is -11 at 96 pixels per inch.
        const int height = Font.Height != 0 ? Font.Height : -MulDiv(8, Font.PixelsPerInch, 72);
        FFace = &FFonts.Face(Font.Name, Font.Style == TFontStyle::Bold, height);
        // Read after the lookup, which may itself empty the cache and raise the number.
        FFaceGeneration = FFonts.Generation();
        FFaceName = Font.Name;
        FFaceStyle = Font.Style;
        FFaceHeight = Font.Height;
        FFacePixelsPerInch = Font.PixelsPerInch;
    }
    return *FFace;
}

void TCanvas::FillPixels(long long left, long long top, long long right, long long bottom, TColor color) {
    FillRgb(left, top, right, bottom, ToQRgb(color));
}

// The right and bottom edges are exclusive here, while QRect's right() and bottom() are inclusive,
// hence each + 1LL. Working in 64 bits keeps edges near the int limits from wrapping before they
// are clipped.
void TCanvas::FillRgb(long long left, long long top, long long right, long long bottom, QRgb rgb) {
    if (!CanDraw())
        return;
    const QSize size = TargetSize();
    left = std::max<long long>(left, 0);
    top = std::max<long long>(top, 0);
    right = std::min<long long>(right, size.width());
    bottom = std::min<long long>(bottom, size.height());
    if (FClip) {
        left = std::max<long long>(left, FClip->left());
        top = std::max<long long>(top, FClip->top());
        right = std::min<long long>(right, FClip->right() + 1LL);
        bottom = std::min<long long>(bottom, FClip->bottom() + 1LL);
    }
    if (right <= left || bottom <= top) {
        // Taken down all the same, so that the operations of two drawings keep their places.
        if (FRecord != nullptr)
            FRecord->Ops.push_back(FillOp(QRect(), rgb));
        return;
    }
    const QRect rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top));
    if (FRecord != nullptr) {
        FRecord->Ops.push_back(FillOp(rect, rgb));
        return;
    }
    // Skips a fill that lies inside the last one and has its colour. After a white fill of 100 by
    // 50 pixels at the origin, a white one of 20 by 20 at (10, 10) changes nothing.
    if (FSolidColor == rgb && FSolidRect.contains(rect))
        return;
    if (FBitmap != nullptr)
        FBitmap->Fill(rect, rgb);
    else
        FPainter->fillRect(rect, QColor(rgb));
    FSolidRect = rect;
    FSolidColor = rgb;
}

void TCanvas::FillRect(int left, int top, int right, int bottom) {
    if (Brush.Style == TBrushStyle::Clear)
        return;
    FillPixels(left, top, right, bottom, Brush.Color);
}

void TCanvas::MoveTo(int x, int y) {
    FPenX = x;
    FPenY = y;
}

// Horizontal and vertical lines become plain fills, and only sloping ones need a painter. The pen
// position moves to the end point even if nothing is drawn.
void TCanvas::LineTo(int x, int y) {
    const long long x0 = std::min(FPenX, x);
    const long long x1 = std::max(FPenX, x);
    const long long y0 = std::min(FPenY, y);
    const long long y1 = std::max(FPenY, y);
    const int width = std::max(Pen.Width, 1);
    if (FPenX == x || FPenY == y) {
        if (width == 1) {
            // A thin line leaves out its end point.
            if (FPenX == x && FPenY == y) {
            } else if (FPenX == x) {
                // The start point is drawn and the end point is not, whichever way the line runs:
                // from y 2 to 5 it covers rows 2 to 4, from 5 to 2 rows 5 to 3.
                FillPixels(x, y > FPenY ? FPenY : y + 1, x + 1, y > FPenY ? y : FPenY + 1, Pen.Color);
            } else {
                FillPixels(x > FPenX ? FPenX : x + 1, y, x > FPenX ? x : FPenX + 1, y + 1, Pen.Color);
            }
        } else {
            // Splits the width around the line, with the odd pixel to the right and below: width 3
            // reaches 1 pixel each way, width 4 reaches 1 before and 2 after. Unlike a thin line,
            // this covers the end point.
            const long long before = (width - 1) / 2;
            const long long after = width / 2;
            FillPixels(x0 - before, y0 - before, x1 + after + 1, y1 + after + 1, Pen.Color);
        }
    } else if (FRecord != nullptr) {
        // Replay skips an operation whose box misses the area, so the box is widened by the full
        // pen width to leave no painted pixel outside it.
        const QRect reach(QPoint(Saturate(x0 - width), Saturate(y0 - width)),
                          QPoint(Saturate(x1 + width), Saturate(y1 + width)));
        TDrawOp op = FillOp(reach & QRect(QPoint(0, 0), FRecord->Size), ToQRgb(Pen.Color));
        op.Kind = TDrawOp::TKind::Line;
        op.From = QPoint(FPenX, FPenY);
        op.To = QPoint(x, y);
        op.PenWidth = width;
        FRecord->Ops.push_back(std::move(op));
    } else if (CanDraw()) {
        PaintLine(QPoint(FPenX, FPenY), QPoint(x, y), width, ToQRgb(Pen.Color));
    }
    FPenX = x;
    FPenY = y;
}

void TCanvas::PaintLine(QPoint from, QPoint to, int width, QRgb color) {
    const long long y0 = std::min(from.y(), to.y());
    const long long y1 = std::max(from.y(), to.y());
    QPainter* painter = PainterFor(y0 - width, y1 + width + 1);
    if (painter == nullptr)
        return;
    QPen pen{QColor(color)};
    pen.setWidth(width);
    pen.setCapStyle(Qt::RoundCap);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(pen);
    // The line's pen has replaced the text pen on the painter, so the next text must set its own
    // again.
    FTextPen.reset();
    painter->drawLine(from, to);
    Drawn();
}

int TCanvas::TextWidth(const QString& text) {
    return Face().Width(text);
}

int TCanvas::TextHeight(const QString&) {
    return Face().LineHeight();
}

void TCanvas::TextOut(int x, int y, const QString& text) {
    TFontFace& face = Face();
    if (!CanDraw() || text.isEmpty())
        return;
    // The background goes through FillPixels as an operation of its own, so a recording holds it
    // just before the text.
    if (FBkMode == TBkMode::Opaque)
        FillPixels(x, y, static_cast<long long>(x) + face.Width(text), static_cast<long long>(y) + face.LineHeight(),
                   Brush.Color);
    // Far-off text cannot reach the image, and such coordinates are best kept away from Qt's fixed-point maths.
    constexpr int kFar = 1 << 24;
    if (x < -kFar || x > kFar || y < -kFar || y > kFar)
        return;
    const QRgb color = ToQRgb(Font.Color);
    if (FRecord != nullptr) {
        TDrawOp op = FillOp(TextBox(face, x, y, text) & QRect(QPoint(0, 0), FRecord->Size), color);
        op.Kind = TDrawOp::TKind::Text;
        op.From = QPoint(x, y);
        // The text is recorded with the face's resolved pixel size instead of Font.Height, so
        // Replay finds the face without the resolution or the height search.
        op.Family = Font.Name;
        op.Bold = face.Font().bold();
        op.PixelSize = face.PixelSize();
        op.Text = text;
        FRecord->Ops.push_back(std::move(op));
        return;
    }
    PaintText(face, x, y, text, color);
}

QRect TCanvas::TextBox(TFontFace& face, int x, int y, const QString& text) {
    if (const std::optional<QRectF> ink = face.TableInk(text)) {
        if (ink->isEmpty())
            return QRect();
        const QRectF placed = ink->translated(x, y + face.TableAscent());
        // A QRect made from two points includes both. Ink from 3.4 to 9.2 touches pixels 3 to 9,
        // and floor - 1 and ceil give 2 to 10, one spare pixel on each side.
        return QRect(
            QPoint(static_cast<int>(std::floor(placed.left())) - 1, static_cast<int>(std::floor(placed.top())) - 1),
            QPoint(static_cast<int>(std::ceil(placed.right())), static_cast<int>(std::ceil(placed.bottom()))));
    }
    const TFontFace::TPrepared& prepared = face.Prepared(text);
    // The ink edges already include the spare pixel, and - 1 turns the exclusive right and bottom
    // into inclusive ones.
    return QRect(QPoint(x + prepared.InkLeft, y + prepared.InkTop),
                 QPoint(x + prepared.InkRight - 1, y + prepared.InkBottom - 1));
}

void TCanvas::PaintText(TFontFace& face, int x, int y, const QString& text, QRgb color) {
    // Glyphs from the tables keep within their line, and a line's height above and below is room to spare;
    // a shaped text holds the rows of its ink too.
    const long long lineHeight = face.LineHeight();
    const std::optional<QGlyphRun> glyphs = face.TableGlyphs(text);
    // Exactly one of glyphs and prepared is set, and the drawing below relies on that.
    const TFontFace::TPrepared* prepared = glyphs ? nullptr : &face.Prepared(text);
    // Covers at least one line height above y and two below it, and more where shaped ink reaches
    // further. With a line height of 16, an InkTop of -20 asks for rows from y - 20 and an InkTop
    // of -1 from y - 16.
    const long long top = y - (prepared != nullptr ? std::max<long long>(lineHeight, -prepared->InkTop) : lineHeight);
    const long long bottom =
        y + (prepared != nullptr ? std::max<long long>(2 * lineHeight, prepared->InkBottom) : 2 * lineHeight);
    QPainter* painter = PainterFor(top, bottom);
    if (painter == nullptr)
        return;
    // The generation is compared as well as the address, because a new face may be created where a
    // dropped one lay.
    if (FPainterFace != &face || FTextPainter != painter || FPainterGeneration != FFonts.Generation()) {
        painter->setFont(face.Font());
        FPainterFace = &face;
        FTextPainter = painter;
        FPainterGeneration = FFonts.Generation();
    }
    // A pen is made only when the colour changes: texts mostly come in runs of one colour.
    if (FTextPen != color) {
        painter->setPen(QColor(color));
        FTextPen = color;
    }
    // Laid out once per font and text; drawn with its line's top at y, the baseline at y + ascent.
    if (glyphs)
        painter->drawGlyphRun(QPointF(x, y + face.TableAscent()), *glyphs);
    else
        painter->drawStaticText(QPoint(x, y), prepared->Text);
    Drawn();
}

// Paints the list once for each area, clipped to it and in recorded order, so overlapping
// operations come out as they were drawn. It does nothing on a canvas that itself records.
void TCanvas::Replay(const TDrawList& list, const std::vector<QRect>& areas) {
    if (FRecord != nullptr || !CanDraw())
        return;
    const QRect whole(QPoint(0, 0), TargetSize());
    for (const QRect& wanted : areas) {
        const QRect area = wanted & whole;
        if (area.isEmpty())
            continue;
        FClip = area;
        // Makes PainterFor set the new clip even on a painter that still carries the previous
        // area's.
        FClippedPainter = nullptr;
        for (const TDrawOp& op : list.Ops) {
            // Also passes over the empty boxes that FillRgb records for fills outside the target.
            if (!op.Box.intersects(area))
                continue;
            switch (op.Kind) {
                case TDrawOp::TKind::Fill:
                    FillRgb(op.Box.left(), op.Box.top(), op.Box.right() + 1LL, op.Box.bottom() + 1LL, op.Color);
                    break;
                case TDrawOp::TKind::Text:
                    // A negative height asks for the pixel size directly, and going to the cache
                    // leaves the canvas's own Font untouched.
                    PaintText(FFonts.Face(op.Family, op.Bold, -op.PixelSize), op.From.x(), op.From.y(), op.Text,
                              op.Color);
                    break;
                case TDrawOp::TKind::Line:
                    PaintLine(op.From, op.To, op.PenWidth, op.Color);
                    break;
            }
        }
    }
    FClip.reset();
    FClippedPainter = nullptr;
    // The painters keep no clip for whatever is drawn next.
    if (FBitmap != nullptr)
        FBitmap->EndPainting();
    else if (FPainter)
        FPainter->setClipping(false);
}

}  // namespace quorvel
