#pragma once

#include <QImage>

#include "platform/Color.h"

namespace quorvel {

class TZoomReportss;

// One panel's image on the host window: its place, its visibility and a bitmap the size of that
// place, shown unscaled from its top-left corner. The host turns it into something on screen.
struct TPanelImage {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Visible = false;
    // Resized to Width x Height at every layout; a null image while either is 0 or less.
    QImage Bitmap;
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
};

// Places, sizes, fills, draws and frames one image per panel as a staggered cascade, creating the
// missing images, and leaves every image hidden. rows is the panel-row setting (0: automatic).
// Returns the smallest used height of the panels, or 2147483647 when there are none.
int LayoutPanels(IPanelHost& host, int rows, int heightLimit);

// Draws the 3-pixel raised frame of a panel image: left and top in the light colour, right and
// bottom in the dark one, on a path one pixel inside the image's border.
void DrawFrame(TPanelImage& image, TColor dark, TColor light);

}  // namespace quorvel
