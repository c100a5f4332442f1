/*
 * Compares two recorded drawings to find where their pixels can differ, and reshapes such
 * rectangles into forms that are cheaper to replay or to put on a screen. The comparison looks
 * only at the recorded operations and their boxes, never at pixels, so it may report too much, and
 * it relies on each box holding everything its operation can change. The reshaping steps trade
 * extra covered pixels for fewer rectangles. They may grow the area but must not lose a pixel of
 * it inside the bitmap, or stale contents would stay there. Nothing is kept between calls.
 */
#include "graphics/DrawList.h"

#include <algorithm>
#include <utility>

#include <QRegion>

namespace quorvel {

namespace {

void AddBox(std::vector<QRect>& areas, const QRect& box) {
    if (!box.isEmpty())
        areas.push_back(box);
}

// Where one operation giving way to another can change pixels.
void AddDifference(std::vector<QRect>& areas, const TDrawOp& before, const TDrawOp& after) {
    if (before.Kind == TDrawOp::TKind::Fill && after.Kind == TDrawOp::TKind::Fill && before.Color == after.Color) {
        // Where both fill, both leave the same colour.
        for (const QRect& part : QRegion(before.Box).xored(QRegion(after.Box)))
            AddBox(areas, part);
        return;
    }
    // Both boxes count: the old one has to lose what was drawn there, the new one has to gain it.
    AddBox(areas, before.Box);
    AddBox(areas, after.Box);
}

}  // namespace

std::vector<QRect> ChangedAreas(const TDrawList& before, const TDrawList& after) {
    std::vector<QRect> areas;
    if (before.Size != after.Size) {
        AddBox(areas, QRect(QPoint(0, 0), after.Size));
        return areas;
    }
    const std::vector<TDrawOp>& a = before.Ops;
    const std::vector<TDrawOp>& b = after.Ops;
    std::size_t first = 0;
    // Equal operations at the start leave equal pixels beneath whatever follows, so they add no
    // area.
    while (first < a.size() && first < b.size() && a[first] == b[first])
        ++first;
    std::size_t endA = a.size();
    std::size_t endB = b.size();
    // Stopping at first keeps an operation from being matched from both ends: for X, X against X
    // the front takes one X, and the second X of the longer list still counts as removed.
    while (endA > first && endB > first && a[endA - 1] == b[endB - 1]) {
        --endA;
        --endB;
    }
    // With equal counts the operations pair up by position, and equal pairs between two changes
    // add nothing. Identical lists arrive here with an empty range and give no areas.
    if (endA - first == endB - first) {
        for (std::size_t i = first; i < endA; ++i) {
            if (!(a[i] == b[first + (i - first)]))
                AddDifference(areas, a[i], b[first + (i - first)]);
        }
        return areas;
    }
    // Operations came or went: everything between the common ends may have moved.
    for (std::size_t i = first; i < endA; ++i)
        AddBox(areas, a[i].Box);
    for (std::size_t i = first; i < endB; ++i)
        AddBox(areas, b[i].Box);
    return areas;
}

std::vector<QRect> CoveringBands(std::vector<QRect> areas) {
    // With the tops in order, an area can share rows only with the last band, so one pass is
    // enough and the bands never overlap.
    std::sort(areas.begin(), areas.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    std::vector<QRect> bands;
    for (const QRect& area : areas) {
        if (area.isEmpty())
            continue;
        // QRect's bottom is the last row inside, so bands that merely touch stay apart: rows 0-9,
        // 5-20 and 21-30 give 0-20 and 21-30.
        if (!bands.empty() && area.top() <= bands.back().bottom())
            bands.back() |= area;
        else
            bands.push_back(area);
    }
    return bands;
}

QRegion TiledRegion(const std::vector<QRect>& areas, QSize size, int tile) {
    // Rounds up so that a partial tile at the edge counts: width 100 with tiles of 32 gives 4
    // columns. tile must be positive.
    const int columns = (std::max(size.width(), 0) + tile - 1) / tile;
    const int rows = (std::max(size.height(), 0) + tile - 1) / tile;
    std::vector<unsigned char> marked(static_cast<std::size_t>(columns) * rows);
    const QRect whole(QPoint(0, 0), size);
    for (const QRect& wanted : areas) {
        // Clipping first keeps the tile indexes below within marked.
        const QRect area = wanted & whole;
        if (area.isEmpty())
            continue;
        for (int row = area.top() / tile; row <= area.bottom() / tile; ++row)
            std::fill_n(marked.begin() + static_cast<std::ptrdiff_t>(row) * columns + area.left() / tile,
                        area.right() / tile - area.left() / tile + 1, 1);
    }
    // Runs of marked tiles, row by row, a gap of one tile closed; a row with the runs of the row above extends
    // them. Rectangles sorted and banded as a region holds them.
    std::vector<QRect> runs;
    std::size_t bandStart = 0;
    std::vector<std::pair<int, int>> previous;
    for (int row = 0; row < rows; ++row) {
        const unsigned char* line = marked.data() + static_cast<std::ptrdiff_t>(row) * columns;
        std::vector<std::pair<int, int>> spans;
        for (int column = 0; column < columns;) {
            if (line[column] == 0) {
                ++column;
                continue;
            }
            const int first = column;
            // Looks one tile ahead, so marks 1 0 1 0 0 1 give the runs 0-2 and 5. Runs of a row
            // therefore never touch, which setRects requires.
            while (column < columns && (line[column] != 0 || (column + 1 < columns && line[column + 1] != 0)))
                ++column;
            spans.emplace_back(first, column);
        }
        // An empty row leaves previous empty, so equal runs below a blank row start a new band
        // instead of stretching across it.
        if (!spans.empty() && spans == previous) {
            for (std::size_t i = bandStart; i < runs.size(); ++i)
                runs[i].setBottom(std::min((row + 1) * tile, size.height()) - 1);
            continue;
        }
        bandStart = runs.size();
        for (const auto& [first, end] : spans)
            runs.push_back(QRect(first * tile, row * tile, (end - first) * tile, tile) & whole);
        previous = std::move(spans);
    }
    QRegion region;
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

QRegion ColumnBoxes(const QRegion& region, int gap) {
    std::vector<QRect> rects(region.begin(), region.end());
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    const auto area = [](const QRect& r) { return static_cast<long long>(r.width()) * r.height(); };
    QRegion boxes;
    for (std::size_t first = 0; first < rects.size();) {
        QRect box = rects[first];
        long long covered = area(box);
        std::size_t end = first + 1;
        // right() is the last column inside: a box ending at column 9 with a gap of 4 takes in a
        // rectangle starting at 14, but not one at 15.
        for (; end < rects.size() && rects[end].left() <= box.right() + 1 + gap; ++end) {
            box |= rects[end];
            covered += area(rects[end]);
        }
        // A region's rectangles never overlap, so covered is the group's area.
        if (2 * area(box) <= 3 * covered) {
            boxes += box;
        } else {
            for (std::size_t i = first; i < end; ++i)
                boxes += rects[i];
        }
        first = end;
    }
    return boxes;
}

}  // namespace quorvel
