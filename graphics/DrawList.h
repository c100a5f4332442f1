#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QtGui/qrgb.h>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

namespace quorvel {

// One drawing operation on a bitmap, as a recording canvas takes it down.
struct TDrawOp {
    enum class TKind : std::uint8_t { Fill, Text, Line };
    TKind Kind = TKind::Fill;
    // The pixels the operation may change, within the bitmap: the rectangle of a fill, the ink of a text
    // (a pixel more each way), the pen's reach of a line.
    QRect Box;
    // The fill, text or pen colour.
    QRgb Color = 0;
    // Text: the top-left of its line. Line: its two ends.
    QPoint From;
    QPoint To;
    // Line: the pen width. Text: the face, by family, style and pixel size.
    int PenWidth = 0;
    std::string Family;
    bool Bold = false;
    int PixelSize = 0;
    QString Text;

    bool operator==(const TDrawOp&) const = default;
};

// A fill of the box in the colour.
inline TDrawOp FillOp(const QRect& box, QRgb color) {
    TDrawOp op;
    op.Box = box;
    op.Color = color;
    return op;
}

// A drawing as a list of operations, each changing the bitmap only within its box. Drawn in order on any
// earlier contents, the list gives the same pixels wherever it covers the whole bitmap first.
struct TDrawList {
    // The bitmap the list was recorded for.
    QSize Size;
    std::vector<TDrawOp> Ops;
};

// Rectangles outside which two drawings of the same size give the same pixels: those where their operations
// differ, matched from either end and then place by place (a fill that keeps its colour adds only the part it
// gained or lost). The whole bitmap when the sizes differ. The rectangles may overlap.
std::vector<QRect> ChangedAreas(const TDrawList& before, const TDrawList& after);

// Rectangles that cover the areas, one for each run of areas whose rows overlap: few, so that a replay passes
// over its list only a few times.
std::vector<QRect> CoveringBands(std::vector<QRect> areas);

// The areas as a region of whole tiles of tile x tile pixels: built in one pass however many the areas are, and
// never more than a tile larger than them each way.
QRegion TiledRegion(const std::vector<QRect>& areas, QSize size, int tile);

// The region in fewer rectangles for the screen: its rectangles grouped by columns that overlap or lie at most gap
// pixels apart, each group replaced by its bounding box where that box is at most half again the group's area.
// Each rectangle costs a request to the display server and a paint of its own, so ragged rows of changed cells
// reach the screen sooner as one box per column of them. Covers the region.
QRegion ColumnBoxes(const QRegion& region, int gap);

}  // namespace quorvel
