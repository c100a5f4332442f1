#include "graphics/DrawList.h"

#include <algorithm>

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
    while (first < a.size() && first < b.size() && a[first] == b[first])
        ++first;
    std::size_t endA = a.size();
    std::size_t endB = b.size();
    while (endA > first && endB > first && a[endA - 1] == b[endB - 1]) {
        --endA;
        --endB;
    }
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

TDrawIndex::TDrawIndex(const TDrawList& list) : FList(list) {
    FBands.resize(static_cast<std::size_t>(std::max(list.Size.height(), 0) + kBandRows - 1) / kBandRows);
    for (std::size_t i = 0; i < list.Ops.size(); ++i) {
        const QRect& box = list.Ops[i].Box;
        if (box.isEmpty())
            continue;
        const int last = std::min(box.bottom() / kBandRows, static_cast<int>(FBands.size()) - 1);
        for (int band = std::max(box.top(), 0) / kBandRows; band <= last; ++band)
            FBands[static_cast<std::size_t>(band)].push_back(i);
    }
}

std::vector<std::size_t> TDrawIndex::Reaching(const QRect& area) const {
    std::vector<std::size_t> found;
    if (area.isEmpty() || FBands.empty())
        return found;
    const int first = std::max(area.top(), 0) / kBandRows;
    const int last = std::min(area.bottom() / kBandRows, static_cast<int>(FBands.size()) - 1);
    for (int band = first; band <= last; ++band) {
        for (const std::size_t i : FBands[static_cast<std::size_t>(band)]) {
            if (FList.Ops[i].Box.intersects(area))
                found.push_back(i);
        }
    }
    if (last > first) {
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    return found;
}

}  // namespace quorvel
