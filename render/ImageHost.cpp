/*
 * Renders a window into a QImage, with no widget behind it. ShowMessage sorts each message into
 * panels or plain text, and Compose paints whatever state the calls so far have left. The host
 * owns the panel images and hands them out by reference through the IPanelHost methods.
 */
#include "render/ImageHost.h"

#include <QPainter>

#include "core/Errors.h"
#include "graphics/DisplayText.h"
#include "graphics/Fonts.h"
#include "render/MessageLine.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace quorvel {

namespace {

// The message line, as the window shows it.
void DrawMessageLine(QPainter& painter, int windowHeight, const std::string& text) {
    const QFont font = TMessageLine::Font();
    const TAcceleratedText shown = ResolveAmpersands(DisplayText(text));
    const QRect box = TMessageLine::Box(windowHeight, TMessageLine::Width(font, shown));
    TMessageLine::Draw(painter, box, font, Qt::black, Qt::white, shown);
}

}  // namespace

TPanelImage& TImageHost::PanelImage(int index) {
    // The check comes before the cast, which would turn -1 into a huge index.
    CheckListIndex(index, PanelImageCount());
    return *FImages[static_cast<std::size_t>(index)];
}

TPanelImage& TImageHost::CreatePanelImage() {
    // Each image is allocated on its own, so references handed out earlier survive the vector's
    // growth.
    FImages.push_back(std::make_unique<TPanelImage>());
    return *FImages.back();
}

void TImageHost::ShowMessage(std::string_view message, int rows) {
    TStringList tokens(message);
    if (IsReportMessage(tokens)) {
        ParseReports(tokens, FPanels);
        RefreshPanels(*this, rows);
    } else {
        // A later report does not clear this text, so Compose keeps drawing it beneath the panel
        // images.
        FMessageLine = std::string(message);
    }
}

QImage TImageHost::Compose(const QImage& background) {
    if (FWidth <= 0 || FHeight <= 0)
        return QImage();
    QImage window(FWidth, FHeight, QImage::Format_RGB32);
    if (window.isNull())
        return window;
    window.fill(QColor(ToQRgb(clBtnFace)));
    QPainter painter(&window);
    if (!background.isNull())
        painter.drawImage(QRect(0, 0, FWidth, FHeight), background);
    if (FMessageLine)
        DrawMessageLine(painter, FHeight, *FMessageLine);
    for (const auto& image : FImages) {
        if (image->Visible)
            image->Bitmap.Paint(painter, QPoint(image->Left, image->Top));
    }
    return window;
}

}  // namespace quorvel
