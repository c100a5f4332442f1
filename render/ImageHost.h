#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "render/PanelLayout.h"
#include "report/ZoomReport.h"

namespace quorvel {

// A scoreboard window that exists only in memory: the panels of one message laid out as the window
// would show them, and the whole window as one picture. For the headless renderer and the tests.
class TImageHost : public IPanelHost {
  public:
    TImageHost(int width, int height) : FWidth(width), FHeight(height) {}

    int HostWidth() const override { return FWidth; }
    int HostHeight() const override { return FHeight; }
    TZoomReportss& Panels() override { return FPanels; }
    int PanelImageCount() const override { return static_cast<int>(FImages.size()); }
    TPanelImage& PanelImage(int index) override;
    TPanelImage& CreatePanelImage() override;

    // Handles a joined message as the scoreboard does: a report message (first token "DISPLAYREPORTS")
    // is parsed into the panels, laid out in both passes and shown; any other message becomes the text
    // of the message line. Raises the errors of parsing and drawing.
    void ShowMessage(std::string_view message, int rows);

    // The message line's text, shown once a text message has come.
    const std::optional<std::string>& MessageLine() const { return FMessageLine; }

    // The whole window: the background stretched over it (the window colour, clBtnFace, without one),
    // the message line, and every visible panel image at its place, later images over earlier ones.
    // A null image when the window has no area.
    QImage Compose(const QImage& background);

  private:
    int FWidth;
    int FHeight;
    TZoomReportss FPanels;
    std::vector<std::unique_ptr<TPanelImage>> FImages;
    std::optional<std::string> FMessageLine;
};

}  // namespace quorvel
