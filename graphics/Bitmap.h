#pragma once

#include <cstddef>
#include <memory>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace quorvel {

// Keeps the memory of freed bitmaps in the process for the next ones. By default the C library hands every
// block of more than a few hundred kilobytes back to the system when it is freed, so a panel's new bitmap
// after a change of size starts on pages the system must supply one by one again. Call once at start.
void KeepFreedPixelMemory();

// Gives the calling thread's heap bytes of memory whose pages the system has already supplied, and frees them
// there for the bitmaps to come: the first ones drawn then do not wait for the system page by page, which on
// some machines costs more than drawing them. After KeepFreedPixelMemory, which keeps them in the process.
void PrefaultPixelMemory(std::size_t bytes);

// An RGB32 bitmap that keeps its rows as three runs: rows held one by one from the top (the head), a run
// of identical rows held once, and rows held one by one at the bottom (the foot). Filling the whole bitmap
// makes it a single run; drawing holds the rows it touches one by one, growing the head or the foot,
// whichever needs fewer rows. A panel whose tables fill its upper part, and whose frame runs down its sides,
// so holds only the rows drawn on, however tall it is. The pixels are those of a plain image drawn alike.
class TBitmap {
  public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    QSize Size() const { return QSize(FWidth, FHeight); }
    // Whether the bitmap has no pixels: a size of 0 or less, or one whose memory could not be had.
    bool IsNull() const { return FTail.isNull(); }

    // Gives the bitmap a new size, all black; a width or height of 0 or less, or a size whose memory cannot
    // be had, leaves it null. At the same width, memory held for rows is kept for the drawing to come.
    void SetSize(int width, int height);
    // Changes whenever the pixels may have changed since it was last read; never the same for two bitmaps that
    // were given a size.
    qint64 Key() const {
        FKeyRead = true;
        return FKey;
    }

    // The colour of one pixel, which must lie inside.
    QRgb Pixel(int x, int y) const;
    // The whole bitmap as an image; a null image when the bitmap is null.
    QImage ToImage() const;
    // Draws the pixels of the part (in the bitmap's coordinates) with the bitmap's top-left corner at origin.
    void Paint(QPainter& painter, QPoint origin, const QRect& part) const;
    void Paint(QPainter& painter, QPoint origin) const { Paint(painter, origin, QRect(QPoint(0, 0), Size())); }
    // The bytes held for pixels, reserve included.
    std::size_t HeldBytes() const;
    // The rows held one by one at either end.
    int HeadRows() const { return FHeadRows; }
    int FootRows() const { return FFootRows; }

    // Fills the rectangle, clipped to the bitmap, with the opaque colour.
    void Fill(const QRect& rect, QRgb color);
    // A painter for drawing on rows top to bottom - 1 (clipped to the bitmap), in the bitmap's coordinates; those
    // rows are then held one by one. *fresh tells whether the painter was begun by this call, so that nothing
    // set on an earlier one holds. It stays valid until the next Fill, Painter, SetSize or EndPainting. Null
    // where the memory for the rows cannot be had: the drawing is then lost, as on a bitmap too large to make.
    QPainter* Painter(int top, int bottom, bool* fresh);
    // Ends the painters, so that the bitmap can be painted or read.
    void EndPainting();
    // Gives back the memory reserved for rows beyond those held, once a drawing is complete: the same drawing
    // again then fits exactly, and one that holds more usually extends its block where it lies.
    void Trim();

  private:
    // Rows held in memory of their own, with room for more: a view of them as an image, and the block.
    class TRows {
      public:
        TRows() = default;
        ~TRows() { Clear(); }
        TRows(const TRows&) = delete;
        TRows& operator=(const TRows&) = delete;
        QImage& Image() { return FImage; }
        const QImage& Image() const { return FImage; }
        int Capacity() const { return FImage.height(); }
        std::size_t Bytes() const { return FBytes; }
        // Makes room for exactly rows rows of width pixels, keeping the rows that the old and new room share:
        // the first ones, or with atEnd the last ones. False, changing nothing, where the memory cannot be had.
        bool SetCapacity(int width, int rows, bool atEnd);
        void Clear();

      private:
        QImage FImage;
        void* FBlock = nullptr;
        std::size_t FBytes = 0;
    };

    // The row range of the identical run.
    int RunTop() const { return FHeadRows; }
    int RunBottom() const { return FHeight - FFootRows; }
    // Holds rows top to bottom - 1 one by one, from the head or the foot, whichever grows less; with
    // whole, the rows end up in one part. False where the memory cannot be had.
    bool HoldRows(int top, int bottom, bool whole);
    bool GrowHead(int rows);
    bool GrowFoot(int rows);
    // Room for rows held now and to come: some more than needed, within the height.
    int Room(int rows) const;
    // The foot's row for a row of the bitmap.
    int FootRow(int y) const { return y - (FHeight - FFoot.Capacity()); }
    const QRgb* TailRow() const { return reinterpret_cast<const QRgb*>(FTail.constScanLine(0)); }
    void Touch();

    int FWidth = 0;
    int FHeight = 0;
    // The head: rows 0 to FHeadRows - 1 of the bitmap, with room for more.
    TRows FHead;
    int FHeadRows = 0;
    // The row repeated from FHeadRows down to FHeight - FFootRows, a few times over, so that painting the run
    // copies several rows at once.
    QImage FTail;
    // The foot: the last FFootRows rows, at the bottom of its room.
    TRows FFoot;
    int FFootRows = 0;
    std::unique_ptr<QPainter> FHeadPainter;
    std::unique_ptr<QPainter> FFootPainter;
    qint64 FKey = 0;
    // Whether the key was read since it last changed: only then does a change need a new one.
    mutable bool FKeyRead = true;
};

}  // namespace quorvel
