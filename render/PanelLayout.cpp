#include "render/PanelLayout.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include <QElapsedTimer>

#include "core/FormatSettings.h"
#include "graphics/Fonts.h"
#include "graphics/TextWidths.h"
#include "render/Arithmetic.h"
#include "render/RenderLogging.h"
#include "render/TableDraw.h"
#include "report/ZoomReport.h"

namespace quorvel {

int PanelRowCount(int rows, int panelCount) {
    if (rows > 0)
        return rows;
    if (panelCount <= 2)
        return 1;
    if (panelCount <= 6)
        return 2;
    if (panelCount <= 8)
        return 3;
    if (panelCount <= 11)
        return 4;
    if (panelCount == 12)
        return 3;
    return 4;
}

std::vector<TPanelPlace> PlacePanels(int width, int height, int panelCount, int rows, int heightLimit) {
    std::vector<TPanelPlace> places(static_cast<std::size_t>(std::max(panelCount, 0)));
    if (places.empty())
        return places;
    const long long n = panelCount;
    const long long r = PanelRowCount(rows, panelCount);
    const long long perRow = (n + r - 1) / r;
    // H x 0.8 / R in floating point, truncated; it never exceeds H in magnitude.
    const int reserved = std::min(heightLimit, static_cast<int>(height * 0.8 / static_cast<double>(r)));
    const int freeHeight = SaturateInt(height - 20LL - static_cast<long long>(reserved) * r);
    for (long long i = 0; i < n; ++i) {
        TPanelPlace& place = places[static_cast<std::size_t>(i)];
        const long long gridRow = i / perRow;
        const long long gridColumn = i % perRow;
        place.Left = SaturateInt(width * gridColumn / perRow + gridRow * 20 + 10);
        place.Width = SaturateInt(width / perRow - r * 20);
        // With one panel more than a row holds, the tops halve the window's height instead.
        place.Top =
            n == perRow + 1 ? SaturateInt((height - 20LL) * i / perRow / 2 + 10) : SaturateInt(freeHeight * i / n + 10);
        place.Height = SaturateInt(static_cast<long long>(height) - place.Top - 10);
    }
    for (long long i = 0; i < n; ++i) {
        TPanelPlace& place = places[static_cast<std::size_t>(i)];
        place.DrawLeft = 3;
        place.DrawTop = 3;
        place.DrawRight = SaturateInt(place.Width - 3LL);
        // A panel with another below it in the next row draws into the strip that stays visible.
        place.DrawBottom =
            i + perRow < n
                ? SaturateInt(static_cast<long long>(places[static_cast<std::size_t>(i + perRow)].Top) - place.Top - 3)
                : SaturateInt(place.Height - 3LL);
    }
    return places;
}

namespace {

// A number's bytes: only numbers, which hold no padding, so that equal values always give equal bytes.
template <class T>
void AppendValue(std::string& out, T value) {
    static_assert(std::is_arithmetic_v<T>, "a key is built field by field");
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendText(std::string& out, std::string_view text) {
    AppendValue(out, text.size());
    out.append(text);
}

}  // namespace

std::string PanelMemoKey(const TZoomReports& panel, const TPanelPlace& place, int pixelsPerInch, bool useTables,
                         std::size_t expectedSize) {
    std::string out;
    out.reserve(expectedSize);
    try {
        for (const int value : {place.Left, place.Top, place.Width, place.Height, place.DrawLeft, place.DrawTop,
                                place.DrawRight, place.DrawBottom})
            AppendValue(out, value);
        AppendValue(out, pixelsPerInch);
        AppendValue(out, useTables);
        const FormatSettings& symbols = CurrentFormatSettings();
        AppendValue(out, symbols.DecimalSeparator);
        AppendText(out, symbols.ThousandSeparator);
        for (const TColor color :
             {panel.FHeadFontColor, panel.FHeadColor, panel.FFontColor, panel.FColor, panel.FAltColor})
            AppendValue(out, color);
        AppendValue(out, panel.Count());
        for (int i = 0; i < panel.Count(); ++i) {
            const TZoomReport& report = *panel.Items(i);
            AppendText(out, report.FTitle);
            AppendValue(out, report.FMaxValue);
            AppendValue(out, report.FColumns.Count());
            for (int k = 0; k < report.FColumns.Count(); ++k) {
                AppendText(out, report.FColumns.Items(k)->FCaption);
                AppendText(out, report.FColumns.Items(k)->FAlign);
            }
            AppendValue(out, report.FRows.Count());
            for (int r = 0; r < report.FRows.Count(); ++r) {
                const TZRows& row = *report.FRows.Rows(r);
                AppendValue(out, row.Count());
                for (int k = 0; k < row.Count(); ++k) {
                    const TZCell& cell = *row.Cells(k);
                    AppendText(out, cell.FText);
                    AppendValue(out, cell.FColor);
                    AppendValue(out, cell.FBarCell);
                }
            }
        }
    } catch (const std::exception&) {
        out.clear();
    }
    return out;
}

namespace {

// Gives the panel what the memo's pass left in it.
void Restore(const TPanelMemo& memo, TZoomReports& panel) {
    panel.FRowHeight = memo.RowHeight;
    panel.FUsedHeight = memo.UsedHeight;
    for (int i = 0; i < panel.Count(); ++i)
        panel.Items(i)->FMaxValue = memo.MaxValues[static_cast<std::size_t>(i)];
}

void Keep(TPanelMemo& memo, std::string inputs, const TZoomReports& panel, qint64 bitmapKey) {
    memo.Inputs = std::move(inputs);
    memo.BitmapKey = bitmapKey;
    memo.RowHeight = panel.FRowHeight;
    memo.UsedHeight = panel.FUsedHeight;
    memo.MaxValues.clear();
    for (int i = 0; i < panel.Count(); ++i)
        memo.MaxValues.push_back(panel.Items(i)->FMaxValue);
}

constexpr int kChangedTile = 16;

// Brings the image's bitmap to the drawing, drawing only where it differs from the one the bitmap shows.
void ShowDrawing(TPanelImage& image, TDrawList list, TFontCache& fonts, int pixelsPerInch) {
    const bool known = image.ShownKey != 0 && image.ShownKey == image.Bitmap.Key();
    std::vector<QRect> areas;
    if (known)
        areas = ChangedAreas(image.Shown, list);
    else
        areas.push_back(QRect(QPoint(0, 0), list.Size));
    {
        TCanvas canvas(image.Bitmap, fonts, pixelsPerInch);
        canvas.Replay(list, CoveringBands(areas));
    }
    image.Bitmap.Trim();
    // In tiles for the screen, then in boxes by columns: far fewer rectangles, each a request to the display
    // server and a clip to paint.
    image.Changed += ColumnBoxes(TiledRegion(areas, list.Size, kChangedTile), 2 * kChangedTile);
    image.Shown = std::move(list);
    image.ShownKey = image.Bitmap.Key();
}

}  // namespace

int LayoutPanels(IPanelHost& host, int rows, int heightLimit, bool drawPixels) {
    TZoomReportss& panels = host.Panels();
    const int n = panels.Count();
    const std::vector<TPanelPlace> places = PlacePanels(host.HostWidth(), host.HostHeight(), n, rows, heightLimit);

    for (int i = 0; i < host.PanelImageCount(); ++i)
        host.PanelImage(i).Visible = false;

    for (int i = 0; i < n; ++i) {
        if (host.PanelImageCount() < i + 1)
            host.CreatePanelImage();
        TPanelImage& image = host.PanelImage(i);
        const TPanelPlace& place = places[static_cast<std::size_t>(i)];
        image.Left = place.Left;
        image.Top = place.Top;
        image.Width = place.Width;
        image.Height = place.Height;
        // A pass without pixels leaves the bitmaps to the drawing pass that follows it, which sizes them
        // before it can fail, rather than allocating every bitmap twice.
        if (!drawPixels)
            continue;
        // A size too large to allocate leaves a null bitmap, which draws nothing.
        const QSize size = image.Width > 0 && image.Height > 0 ? QSize(image.Width, image.Height) : QSize(0, 0);
        if (image.Bitmap.Size() != size) {
            image.Bitmap.SetSize(size.width(), size.height());
            image.Changed = QRegion(0, 0, size.width(), size.height());
        }
    }

    // The images and panels are looked up here, so that the drawing threads only draw.
    std::vector<TPanelImage*> images;
    for (int i = 0; i < n; ++i)
        images.push_back(&host.PanelImage(i));
    const int pixelsPerInch = ScreenPixelsPerInch();
    // Panels whose drawing is complete go to the host on its own thread as soon as it is free: between its own
    // panels, and those of the other threads that remain when the pass is done.
    const std::thread::id hostThread = std::this_thread::get_id();
    std::mutex drawnMutex;
    std::vector<int> drawn;
    const auto hand = [&](int own) {
        std::vector<int> ready;
        {
            const std::lock_guard lock(drawnMutex);
            ready.swap(drawn);
        }
        if (own >= 0)
            ready.insert(ready.begin(), own);
        for (const int i : ready)
            host.PanelDrawn(i);
    };
    const auto panelDrawn = [&](int i) {
        if (std::this_thread::get_id() == hostThread) {
            hand(i);
        } else {
            const std::lock_guard lock(drawnMutex);
            drawn.push_back(i);
        }
    };
    host.PanelWorkers().Run(n, host.FontCache(), [&](int i, TFontCache& fonts) {
        TPanelImage& image = *images[static_cast<std::size_t>(i)];
        TZoomReports& panel = *panels.Items(i);
        const TPanelPlace& place = places[static_cast<std::size_t>(i)];
        TPanelMemo& memo = drawPixels ? image.Drawn : image.Measured;
        std::string inputs = PanelMemoKey(panel, place, pixelsPerInch, fonts.UseTables(), memo.Inputs.size());
        if (!inputs.empty() && inputs == memo.Inputs && (!drawPixels || image.Bitmap.Key() == memo.BitmapKey)) {
            Restore(memo, panel);
            return;
        }
        memo.Inputs.clear();
        if (!drawPixels || image.Bitmap.IsNull()) {
            TBitmap nowhere;
            TCanvas canvas(nowhere, fonts, pixelsPerInch);
            canvas.Brush.Color = panel.FColor;
            canvas.FillRect(0, 0, image.Width, image.Height);
            Draw(panel, canvas, place.DrawLeft, place.DrawTop, place.DrawRight, place.DrawBottom);
        } else {
            // Taken down first, then drawn where it differs from what the bitmap shows; also as far as it got
            // when the drawing fails, as drawing directly would have left it.
            TDrawList list;
            list.Size = image.Bitmap.Size();
            const auto show = [&] { ShowDrawing(image, std::move(list), fonts, pixelsPerInch); };
            try {
                TCanvas canvas(list, fonts, pixelsPerInch);
                canvas.Brush.Color = panel.FColor;
                canvas.FillRect(0, 0, image.Width, image.Height);
                Draw(panel, canvas, place.DrawLeft, place.DrawTop, place.DrawRight, place.DrawBottom);
                DrawFrame(canvas, image.Width, image.Height, panel.FHeadColor, panel.FAltColor);
            } catch (...) {
                show();
                throw;
            }
            show();
        }
        Keep(memo, std::move(inputs), panel, drawPixels ? image.Bitmap.Key() : 0);
        if (drawPixels)
            panelDrawn(i);
    });
    hand(-1);

    int result = INT_MAX;
    for (int i = 0; i < n; ++i)
        result = std::min(result, panels.Items(i)->FUsedHeight);
    return result;
}

void RefreshPanels(IPanelHost& host, int rows) {
    QElapsedTimer took;
    if (lcRender().isDebugEnabled())
        took.start();
    for (int i = 0; i < host.PanelImageCount(); ++i)
        host.PanelImage(i).Changed = QRegion();
    const int usedHeight = LayoutPanels(host, rows, SaturateInt(host.HostHeight() - 20LL), false);
    LayoutPanels(host, rows, usedHeight);
    for (int i = 0; i < host.Panels().Count(); ++i)
        host.PanelImage(i).Visible = true;
    qCDebug(lcRender, "%d panels laid out and drawn on %dx%d in %lld us", host.Panels().Count(), host.HostWidth(),
            host.HostHeight(), took.isValid() ? took.nsecsElapsed() / 1000 : 0LL);
}

namespace {

// Every pair of the characters that numbers are written with (digits, signs, the user's separators, the full
// stop and comma of numbers shown as the host sent them, and the spaces that fitting puts after a text), one pair
// after the other.
QString NumberPairs() {
    const FormatSettings& symbols = CurrentFormatSettings();
    QString characters;
    // A character that the width tables do not model would end the measuring at its first pair: fitting
    // measures texts with it by shaping anyway.
    for (const QChar c : QStringLiteral("0123456789 -+.,") + QChar(symbols.DecimalSeparator) +
                             QString::fromStdString(symbols.ThousandSeparator)) {
        if (TTextWidths::Modelled(c.unicode()) && !characters.contains(c))
            characters += c;
    }
    QString pairs;
    for (const QChar a : characters) {
        for (const QChar b : characters) {
            pairs += a;
            pairs += b;
        }
    }
    return pairs;
}

}  // namespace

void WarmUpFontSize(TFontCache& fonts, int size, int pixelsPerInch) {
    QString printable;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        printable += QChar(c);
    const QString numberPairs = NumberPairs();
    QImage scratch(8, 8, QImage::Format_RGB32);
    TCanvas canvas(scratch, fonts, pixelsPerInch);
    canvas.SetBkMode(TBkMode::Transparent);
    canvas.Font.Name = "Tahoma";
    for (const TFontStyle style : {TFontStyle::Plain, TFontStyle::Bold}) {
        canvas.Font.Style = style;
        for (const int height : {-size, size}) {
            canvas.Font.Height = height;
            canvas.TextOut(0, 0, printable);
            // Fitting measures numbers at row heights, one pixel at a time: their pair widths are known
            // before the first message.
            if (height > 0)
                canvas.TextWidth(numberPairs);
        }
    }
}

namespace {

// A drawing thread's share of the bytes of the host's area.
std::size_t PixelMemoryShare(IPanelHost& host) {
    const long long bytes = 4LL * std::max(host.HostWidth(), 0) * std::max(host.HostHeight(), 0);
    return static_cast<std::size_t>(bytes / host.PanelWorkers().Threads());
}

}  // namespace

void WarmUpDrawingThreads(IPanelHost& host, int pixelsPerInch) {
    host.PanelWorkers().Prepare(host.FontCache(), [pixelsPerInch, share = PixelMemoryShare(host)](TFontCache& fonts) {
        for (int size = 1; size <= kWarmSizes; ++size)
            WarmUpFontSize(fonts, size, pixelsPerInch);
        PrefaultPixelMemory(share);
    });
}

void WarmUpPixelMemory(IPanelHost& host) {
    PrefaultPixelMemory(PixelMemoryShare(host));
}

void WarmUpDrawing(IPanelHost& host) {
    const int pixelsPerInch = ScreenPixelsPerInch();
    WarmUpDrawingThreads(host, pixelsPerInch);
    for (int size = 1; size <= kWarmSizes; ++size)
        WarmUpFontSize(host.FontCache(), size, pixelsPerInch);
    WarmUpPixelMemory(host);
}

void DrawFrame(TPanelImage& image, TColor dark, TColor light) {
    TFontCache noText;
    TCanvas canvas(image.Bitmap, noText, 96);
    DrawFrame(canvas, image.Width, image.Height, dark, light);
}

void DrawFrame(TCanvas& canvas, int w, int h, TColor dark, TColor light) {
    canvas.Pen.Width = 3;
    canvas.Pen.Color = light;
    canvas.MoveTo(1, SaturateInt(h - 2LL));
    canvas.LineTo(1, 1);
    canvas.LineTo(SaturateInt(w - 2LL), 1);
    canvas.Pen.Color = dark;
    canvas.LineTo(SaturateInt(w - 2LL), SaturateInt(h - 2LL));
    canvas.LineTo(1, SaturateInt(h - 2LL));
}

}  // namespace quorvel
