#pragma once

#include <string>
#include <vector>

#include <QRegion>

#include "core/Color.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/DrawList.h"
#include "render/PanelWorkers.h"

namespace quorvel {

class TZoomReports;
class TZoomReportss;

// What a layout pass drew or measured a panel from, and what it left in the panel: a panel that comes
// again unchanged, at the same place, takes those results instead of being drawn again.
struct TPanelMemo {
    // Everything the pass read (PanelMemoKey); empty when nothing is kept.
    std::string Inputs;
    // The bitmap's cache key after the drawing: anything drawn on it since changes the key.
    qint64 BitmapKey = 0;
    int RowHeight = 0;
    int UsedHeight = 0;
    std::vector<double> MaxValues;
};

// One panel's image on the host window: its place, its visibility and a bitmap the size of that
// place, shown unscaled from its top-left corner. The host turns it into something on screen.
struct TPanelImage {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Visible = false;
    // Resized to Width x Height at every layout; null while either is 0 or less.
    TBitmap Bitmap;
    // The last pass without pixels and the last drawing pass of the panel shown here.
    TPanelMemo Measured;
    TPanelMemo Drawn;
    // The operations that gave the bitmap its pixels, while its key is ShownKey: the next drawing changes only
    // the areas where its own operations differ from these.
    TDrawList Shown;
    qint64 ShownKey = 0;
    // Where the pixels changed since the host last took this, in the bitmap's coordinates.
    QRegion Changed;
};

// What the panel layout needs from the window it lays the panels out on.
class IPanelHost {
  public:
    virtual ~IPanelHost() = default;
    // The window's width and height in pixels.
    virtual int HostWidth() const = 0;
    virtual int HostHeight() const = 0;
    // The panels of the current message.
    virtual TZoomReportss& Panels() = 0;
    // The panel images made so far; image i shows panel i.
    virtual int PanelImageCount() const = 0;
    virtual TPanelImage& PanelImage(int index) = 0;
    // Makes a new image, hidden, above every earlier one and carrying the window's context menu,
    // appends it to the list and returns it.
    virtual TPanelImage& CreatePanelImage() = 0;
    // Fonts and text widths kept from one layout to the next (both passes of a refresh measure the
    // same texts); the host's own unless it shares another.
    virtual TFontCache& FontCache() { return FFontCache; }
    // The threads that draw the panels, with their own font caches.
    TPanelWorkers& PanelWorkers() { return FPanelWorkers; }
    // Called on the host's thread, while a drawing pass runs or at its end, once for each panel that the pass
    // drew anew, as soon as the panel is complete and the host's thread free: the host may show it before the
    // others are done. Not called for a panel kept as it was; in a pass that fails, only for some of the panels
    // completed before the failure.
    virtual void PanelDrawn(int) {}

  private:
    TFontCache FFontCache;
    TPanelWorkers FPanelWorkers;
};

// Where the layout puts one panel's image, and the rectangle it gives Draw in that image.
struct TPanelPlace {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int DrawLeft = 0;
    int DrawTop = 0;
    int DrawRight = 0;
    int DrawBottom = 0;
};

// The row count for a row setting: the setting itself when positive; chosen from the panel count when 0
// or negative (a negative count can only come from a hand-edited settings store).
int PanelRowCount(int rows, int panelCount);

// The staggered cascade of panelCount panels on a width x height window: every image reaches down to
// 10 pixels above the bottom, tops step down with the index, each further row 20 pixels to the right.
// heightLimit is the most height reserved for a panel row. Computed in 64 bits and saturated.
std::vector<TPanelPlace> PlacePanels(int width, int height, int panelCount, int rows, int heightLimit);

// Everything that drawing a panel at a place reads, as one text built field by field: the place, the screen's
// resolution, whether width tables are used, the number symbols, the colours, and each report's title, bar
// scale, columns and cells. Empty where the panel holds something that the drawing would refuse. expectedSize:
// room to reserve.
std::string PanelMemoKey(const TZoomReports& panel, const TPanelPlace& place, int pixelsPerInch, bool useTables,
                         std::size_t expectedSize = 0);

// Places, sizes, fills, draws and frames one image per panel as a staggered cascade, creating the
// missing images, and leaves every image hidden. A panel whose contents, colours, place and bar scales
// are those of the image's last pass of the same kind keeps that pass's pixels and heights. rows is the panel-row
// setting (0: automatic). Returns the smallest used height of the panels, or 2147483647 when there are none. Without
// drawPixels the images are placed and everything is measured and computed as usual, the same errors
// included, but bitmaps are neither resized nor drawn.
int LayoutPanels(IPanelHost& host, int rows, int heightLimit, bool drawPixels = true);

// The layout part of the display refresh: both layout passes, the second reserving at most the
// smallest used height of the first, then the images of the panels shown. The first pass draws no
// pixels: the second fills every image it shows whole, so they could never be seen. Each image's Changed
// holds only what this refresh changed.
void RefreshPanels(IPanelHost& host, int rows);

// Getting the drawing ready before the first message, so that fonts, width tables and glyph images are at
// hand: a font cache is made ready for a pixel size by resolving the table fonts at that size, in both styles
// and both height rules, drawing each printable character in them where nothing can be seen, and measuring
// every pair of the characters numbers are written with at the row heights that fitting tries. Sizes up to
// kWarmSizes are made ready. pixelsPerInch is the screen's resolution, read on the GUI thread: the drawing
// threads never ask the screen themselves.
constexpr int kWarmSizes = 24;
void WarmUpFontSize(TFontCache& fonts, int size, int pixelsPerInch);
// Starts the drawing threads other than the caller's and makes their caches ready, in the background; the
// next layout pass waits for them.
void WarmUpDrawingThreads(IPanelHost& host, int pixelsPerInch);
// The same, with the primary screen's resolution, and the host's own cache made ready at once. On the GUI thread.
void WarmUpDrawing(IPanelHost& host);
// Gives the calling drawing thread its share of pixel memory for the panels' bitmaps: the host's area shared
// among the drawing threads. WarmUpDrawingThreads gives the other threads theirs.
void WarmUpPixelMemory(IPanelHost& host);

// Draws the 3-pixel raised frame of a panel image: left and top in the light colour, right and
// bottom in the dark one, on a path one pixel inside the image's border.
void DrawFrame(TPanelImage& image, TColor dark, TColor light);
// The same on a canvas of width x height pixels.
void DrawFrame(TCanvas& canvas, int width, int height, TColor dark, TColor light);

}  // namespace quorvel
