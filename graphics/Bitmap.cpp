/*
 * Stores a bitmap as separately held top rows, one repeated middle row and separately held bottom
 * rows, and converts middle rows to held ones as drawing needs them. Fill and Painter go through
 * HoldRows, which extends the head or the foot by copying the repeated row into it. Reading
 * methods pick the part by comparing y with FHeadRows and RunBottom(). A QPainter stays open on a
 * part between calls, so whatever moves that part's block must end its painter first, and
 * EndPainting comes before the pixels are read. TRows owns the raw blocks that the images only
 * view.
 */
#include "graphics/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <unistd.h>

#include <QBrush>
#include <QPainter>

namespace quorvel {

namespace {

// Shared by all bitmaps and atomic, so that two bitmaps never draw the same key, even on different
// threads.
std::atomic<qint64> gLastKey{0};

QRgb* Row(QImage& image, int y) {
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}

const QRgb* Row(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

void CopyRow(QImage& to, int toRow, const QImage& from, int fromRow, int width) {
    std::memcpy(Row(to, toRow), Row(from, fromRow), static_cast<std::size_t>(width) * sizeof(QRgb));
}

// The run is painted this many rows at a time.
constexpr int kTailRows = 8;

}  // namespace

// Existing rows are moved with the line length of the new width, so a part that holds rows must be
// cleared before its width changes, as SetSize does. Zero rows or width frees the block and counts
// as success.
bool TBitmap::TRows::SetCapacity(int width, int rows, bool atEnd) {
    const int had = Capacity();
    if (rows == had && (rows == 0 || FImage.width() == width))
        return true;
    if (rows <= 0 || width <= 0) {
        Clear();
        return true;
    }
    const std::size_t line = std::size_t(width) * sizeof(QRgb);
    char* block = static_cast<char*>(FBlock);
    FImage = QImage();
    // Shrinking cuts off the end of the block, so the last rows are moved to its start beforehand.
    // From 10 rows to 4, rows 6 to 9 become rows 0 to 3.
    if (atEnd && rows < had)
        std::memmove(block, block + line * std::size_t(had - rows), line * std::size_t(rows));
    char* resized = static_cast<char*>(std::realloc(block, line * std::size_t(rows)));
    if (resized == nullptr) {
        if (block != nullptr)
            FImage = QImage(reinterpret_cast<uchar*>(block), width, had, qsizetype(line), QImage::Format_RGB32);
        return false;
    }
    // Growth adds room at the end of the block, while the foot needs its spare room at the start.
    // From 4 rows to 10, rows 0 to 3 move to rows 6 to 9.
    if (atEnd && rows > had && had > 0)
        std::memmove(resized + line * std::size_t(rows - had), resized, line * std::size_t(had));
    FBlock = resized;
    FBytes = line * std::size_t(rows);
    FImage = QImage(reinterpret_cast<uchar*>(resized), width, rows, qsizetype(line), QImage::Format_RGB32);
    return true;
}

void TBitmap::TRows::Clear() {
    FImage = QImage();
    std::free(FBlock);
    FBlock = nullptr;
    FBytes = 0;
}

void KeepFreedPixelMemory() {
    // Blocks up to 32 MiB (the largest the C library allows here: a 1920x1080 screen is 8 MiB) come from the
    // heap, and the heap keeps up to 256 MiB free at its top instead of handing it back. The resident memory
    // never exceeds the program's peak for this, since only freed blocks are kept.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void PrefaultPixelMemory(std::size_t bytes) {
    // Written through volatile, so that the compiler keeps the writes to a block that is only freed.
    auto* block = static_cast<volatile char*>(std::malloc(bytes));
    if (block == nullptr)
        return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // One write in each page is enough to make the system supply it.
    for (std::size_t i = 0; i < bytes; i += page)
        block[i] = 0;
    std::free(const_cast<char*>(block));
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

// A new key is drawn only if the present one was read, so a long run of drawing operations between
// two reads costs a single key.
void TBitmap::Touch() {
    if (FKeyRead) {
        FKey = ++gLastKey;
        FKeyRead = false;
    }
}

void TBitmap::SetSize(int width, int height) {
    EndPainting();
    Touch();
    // Blocks are laid out for one width, so they survive only a change of height.
    if (width <= 0 || height <= 0 || width != FWidth) {
        FHead.Clear();
        FFoot.Clear();
    }
    FWidth = 0;
    FHeight = 0;
    FHeadRows = 0;
    FFootRows = 0;
    FTail = QImage();
    if (width <= 0 || height <= 0)
        return;
    // IsNull() looks at this image alone, so the size is set only once its memory is there, and a
    // failure leaves a null bitmap of size 0.
    FTail = QImage(width, kTailRows, QImage::Format_RGB32);
    if (FTail.isNull()) {
        FHead.Clear();
        FFoot.Clear();
        return;
    }
    FTail.fill(qRgb(0, 0, 0));
    FWidth = width;
    FHeight = height;
    // Room kept from an earlier, taller size holds nothing beyond the new height.
    if (FHead.Capacity() > height)
        FHead.SetCapacity(width, height, false);
    if (FFoot.Capacity() > height)
        FFoot.SetCapacity(width, height, true);
}

QRgb TBitmap::Pixel(int x, int y) const {
    if (y < FHeadRows)
        return Row(FHead.Image(), y)[x];
    if (y >= RunBottom())
        return Row(FFoot.Image(), FootRow(y))[x];
    return TailRow()[x];
}

QImage TBitmap::ToImage() const {
    if (IsNull())
        return QImage();
    QImage image(FWidth, FHeight, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < FHeight; ++y) {
        if (y < FHeadRows)
            CopyRow(image, y, FHead.Image(), y, FWidth);
        else if (y >= RunBottom())
            CopyRow(image, y, FFoot.Image(), FootRow(y), FWidth);
        else
            CopyRow(image, y, FTail, 0, FWidth);
    }
    return image;
}

void TBitmap::Paint(QPainter& painter, QPoint origin, const QRect& part) const {
    const QRect area = part & QRect(QPoint(0, 0), Size());
    if (IsNull() || area.isEmpty())
        return;
    const int left = area.left();
    const int width = area.width();
    const int bottom = area.bottom() + 1;
    int y = area.top();
    if (y < FHeadRows) {
        const int end = std::min(bottom, FHeadRows);
        painter.drawImage(origin + QPoint(left, y), FHead.Image(), QRect(left, y, width, end - y));
        y = end;
    }
    // Every row of FTail is alike, so each slice can start at its row 0. A run from row 10 to 30
    // is painted as slices of 8, 8 and 4 rows.
    for (const int end = std::min(bottom, RunBottom()); y < end; y += kTailRows)
        painter.drawImage(origin + QPoint(left, y), FTail, QRect(left, 0, width, std::min(kTailRows, end - y)));
    // The loop steps by whole slices and may leave y beyond the run, so the foot's start is worked
    // out afresh.
    y = std::max(area.top(), RunBottom());
    if (y < bottom)
        painter.drawImage(origin + QPoint(left, y), FFoot.Image(), QRect(left, FootRow(y), width, bottom - y));
}

std::size_t TBitmap::HeldBytes() const {
    return FHead.Bytes() + FFoot.Bytes() + static_cast<std::size_t>(FTail.sizeInBytes());
}

// Spare room of a sixteenth plus 4 rows keeps a part that grows a little at a time from being
// reallocated at each step: 160 rows get room for 174.
int TBitmap::Room(int rows) const {
    return std::min(FHeight, rows + rows / 16 + 4);
}

bool TBitmap::GrowHead(int rows) {
    if (rows <= FHeadRows)
        return true;
    // A head reaching into the foot takes the foot's rows too.
    if (rows > RunBottom())
        rows = FHeight;
    if (FHead.Capacity() < rows) {
        // The painter draws on the image that SetCapacity is about to replace, so it has to end
        // first.
        FHeadPainter.reset();
        if (!FHead.SetCapacity(FWidth, Room(rows), false))
            return false;
    }
    QImage& head = FHead.Image();
    const int runEnd = std::min(rows, RunBottom());
    for (int y = FHeadRows; y < runEnd; ++y)
        CopyRow(head, y, FTail, 0, FWidth);
    // Only a head that takes over the whole height gets here with rows to copy. They must be
    // copied before the foot is cleared below.
    for (int y = runEnd; y < rows; ++y)
        CopyRow(head, y, FFoot.Image(), FootRow(y), FWidth);
    FHeadRows = rows;
    if (RunBottom() < FHeadRows) {
        FFootPainter.reset();
        FFoot.Clear();
        FFootRows = 0;
    }
    return true;
}

// HoldRows, its caller, never asks for rows above the run's top, so unlike GrowHead this need not
// deal with the two parts meeting.
bool TBitmap::GrowFoot(int rows) {
    if (rows <= FFootRows)
        return true;
    if (FFoot.Capacity() < rows) {
        FFootPainter.reset();
        if (!FFoot.SetCapacity(FWidth, Room(rows), true))
            return false;
    }
    QImage& foot = FFoot.Image();
    // Runs from the new top of the foot to its old one. RunBottom() still gives the old one
    // because FFootRows changes only afterwards.
    for (int y = FHeight - rows; y < RunBottom(); ++y)
        CopyRow(foot, FootRow(y), FTail, 0, FWidth);
    FFootRows = rows;
    return true;
}

bool TBitmap::HoldRows(int top, int bottom, bool whole) {
    const bool reachesHead = top < FHeadRows;
    const bool reachesFoot = bottom > RunBottom();
    const int runTop = std::max(top, RunTop());
    const int runBottom = std::min(bottom, RunBottom());
    // A painter draws on one image, so rows that touch both parts can be served only by a head
    // that swallows the run and the foot.
    if (whole && reachesHead && reachesFoot)
        return GrowHead(FHeight);
    if (runTop >= runBottom)
        return true;
    // Compares the rows each part would have to add. In a run from 0 to 100, holding rows 10 to 29
    // costs the head 30 rows and the foot 90, so the head grows.
    const bool headGrowsLess = runBottom - RunTop() <= RunBottom() - runTop;
    // With whole, a part that the rows already touch has to be the one that grows, even where the
    // other would need fewer rows.
    if (whole ? reachesHead || (!reachesFoot && headGrowsLess) : headGrowsLess)
        return GrowHead(runBottom);
    return GrowFoot(FHeight - runTop);
}

void TBitmap::Fill(const QRect& rect, QRgb color) {
    const QRect area = rect & QRect(QPoint(0, 0), Size());
    if (IsNull() || area.isEmpty())
        return;
    const QRgb pixel = 0xFF000000u | color;
    const int left = area.left();
    const int right = area.right() + 1;
    const int top = area.top();
    const int bottom = area.bottom() + 1;
    Touch();
    const auto fillTail = [&] {
        for (int y = 0; y < kTailRows; ++y)
            std::fill(Row(FTail, y) + left, Row(FTail, y) + right, pixel);
    };
    // Dropping the row counts turns everything into the run again, while the blocks stay reserved
    // for the next drawing.
    if (area.size() == Size()) {
        FHeadRows = 0;
        FFootRows = 0;
        fillTail();
        return;
    }
    // The run's rows stay one row if the fill covers all of them or changes none of them.
    const int runTop = std::max(top, RunTop());
    const int runBottom = std::min(bottom, RunBottom());
    // After this step the touched rows of the run are either right already or held in the head or
    // foot, where the loops below fill them with the updated bounds.
    if (runTop < runBottom) {
        const QRgb* tail = TailRow();
        if (runTop == RunTop() && runBottom == RunBottom())
            fillTail();
        else if (!std::all_of(tail + left, tail + right, [pixel](QRgb p) { return p == pixel; }) &&
                 !HoldRows(runTop, runBottom, false))
            return;
    }
    for (int y = top; y < std::min(bottom, FHeadRows); ++y)
        std::fill(Row(FHead.Image(), y) + left, Row(FHead.Image(), y) + right, pixel);
    for (int y = std::max(top, RunBottom()); y < bottom; ++y)
        std::fill(Row(FFoot.Image(), FootRow(y)) + left, Row(FFoot.Image(), FootRow(y)) + right, pixel);
}

QPainter* TBitmap::Painter(int top, int bottom, bool* fresh) {
    *fresh = false;
    top = std::max(top, 0);
    bottom = std::min(bottom, FHeight);
    if (IsNull() || top >= bottom)
        return nullptr;
    if (!HoldRows(top, bottom, true))
        return nullptr;
    Touch();
    // HoldRows has put the whole range into one part, so its bottom edge alone tells which.
    if (bottom <= FHeadRows) {
        if (!FHeadPainter) {
            FHeadPainter = std::make_unique<QPainter>(&FHead.Image());
            *fresh = true;
        }
        return FHeadPainter.get();
    }
    if (!FFootPainter) {
        FFootPainter = std::make_unique<QPainter>(&FFoot.Image());
        // Row 0 of the foot's image is bitmap row FHeight - Capacity(). With height 100 and room
        // for 20 rows, bitmap row 95 lands on image row 15. The shift stays right because each
        // change of capacity ends this painter.
        FFootPainter->translate(0, FFoot.Capacity() - FHeight);
        *fresh = true;
    }
    return FFootPainter.get();
}

void TBitmap::EndPainting() {
    FHeadPainter.reset();
    FFootPainter.reset();
}

void TBitmap::Trim() {
    EndPainting();
    // Room beyond the rows held goes back: the same drawing again fits exactly, and one that holds more
    // usually extends its block where it lies, into the memory just given back.
    if (FHead.Capacity() > FHeadRows)
        FHead.SetCapacity(FWidth, FHeadRows, false);
    if (FFoot.Capacity() > FFootRows)
        FFoot.SetCapacity(FWidth, FFootRows, true);
}

}  // namespace quorvel
