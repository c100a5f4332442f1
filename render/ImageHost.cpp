#include "render/ImageHost.h"

#include <QPainter>

#include "core/Errors.h"
#include "graphics/DisplayText.h"
#include "graphics/Fonts.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace quorvel {

namespace {

// The message line: 16 pixels from the left edge, its top 54 pixels above the bottom edge, 24 pixels
// high and as wide as its text; white "MS Sans Serif" 19 pixels high on black; "&" underlines the next
// character and "&&" shows one.
void DrawMessageLine(QPainter& painter, TFontCache& fonts, int windowHeight, const std::string& text) {
    const TFontFace& face = fonts.Face("MS Sans Serif", false, -19);
    const QString shown = DisplayText(text);
    const QFontMetrics metrics(face.Font());
    const int width = metrics.size(Qt::TextShowMnemonic, shown).width();
    const QRect box(16, windowHeight - 54, width, 24);
    painter.fillRect(box, Qt::black);
    painter.setFont(face.Font());
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop, shown);
}

}  // namespace

TPanelImage& TImageHost::PanelImage(int index) {
    CheckListIndex(index, PanelImageCount());
    return *FImages[static_cast<std::size_t>(index)];
}

TPanelImage& TImageHost::CreatePanelImage() {
    FImages.push_back(std::make_unique<TPanelImage>());
    return *FImages.back();
}

void TImageHost::ShowMessage(std::string_view message, int rows) {
    TStringList tokens(message);
    if (tokens.Count() > 0 && tokens.Strings(0) == "DISPLAYREPORTS") {
        ParseReports(tokens, FPanels);
        RefreshPanels(*this, rows);
    } else {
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
        DrawMessageLine(painter, FontCache(), FHeight, *FMessageLine);
    for (const auto& image : FImages) {
        if (image->Visible)
            image->Bitmap.Paint(painter, QPoint(image->Left, image->Top));
    }
    return window;
}

}  // namespace quorvel
