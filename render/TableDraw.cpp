/*
 * Paints a panel's reports as striped tables with bars, one below the other on one canvas. For
 * each report Draw shares out the height left, raises the bar maximum, measures the columns,
 * scales them to the width and caps the row height; then it paints the heading band and the body
 * rows, fills before texts. The canvas carries state between these steps: MeasureColumns uses
 * whatever font is set at that moment, so the bold 14-point font has to be in place first.
 */
#include "render/TableDraw.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/Errors.h"
#include "core/Formatting.h"
#include "core/SystemColors.h"
#include "graphics/DisplayText.h"
#include "render/Alignment.h"
#include "render/Arithmetic.h"
#include "render/CellText.h"
#include "report/Numbers.h"

namespace quorvel {

namespace {

const QString kTwoSpaces = QStringLiteral("  ");

// The two spaces are measured with the text, so even an empty cell gives its column some width.
int TextWidthSpaced(TCanvas& canvas, const std::string& text) {
    return canvas.TextWidth(DisplayText(text) + kTwoSpaces);
}

}  // namespace

double TColumnWidths::Width(int k) const {
    CheckListIndex(k, static_cast<long long>(Widths.size()));
    return Widths[static_cast<std::size_t>(k)];
}

// A number column takes a maximum, any other column a mean. Rows that end before column k are
// skipped, not counted as 0: measured widths of 30 and 50 plus one short row give 80 / 2 = 40.
TColumnWidths MeasureColumns(TCanvas& canvas, const TZoomReport& report) {
    TColumnWidths result;
    const int rows = report.FRows.Count();
    for (int k = 0; k < report.FColumns.Count(); ++k) {
        double natural = 0.0;
        std::string widest;
        if (ReadAlignment(report.FColumns.Items(k)->FAlign).NumberColumn) {
            // The widest text, where a text has to be wider than the widest so far with its two spaces.
            int width = 0;
            for (int r = 0; r < rows; ++r) {
                const TZRows& row = *report.FRows.Rows(r);
                if (k >= row.Count())
                    continue;
                const std::string& text = row.Cells(k)->FText;
                // StrToIntDef gives 0 for anything but an integer, so 12.5 and negative numbers
                // are measured as they stand.
                if (StrToIntDef(text, 0) > 999) {
                    const std::string formatted = FloatToStrF(SafeStrToFloat(text, 0.0), ffNumber, 15, 0);
                    if (canvas.TextWidth(DisplayText(formatted)) > width) {
                        width = TextWidthSpaced(canvas, formatted);
                        widest = text;
                        continue;
                    }
                }
                // A number above 999 gets here too when its formatted text was not wider.
                if (canvas.TextWidth(DisplayText(text)) > width) {
                    width = TextWidthSpaced(canvas, text);
                    widest = text;
                }
            }
            natural = width;
        } else {
            long long sum = 0;
            int count = 0;
            for (int r = 0; r < rows; ++r) {
                const TZRows& row = *report.FRows.Rows(r);
                if (k >= row.Count())
                    continue;
                sum += TextWidthSpaced(canvas, row.Cells(k)->FText);
                ++count;
            }
            // A column without cells divides by 1, since 0 / 0 would put a NaN into Total and
            // through the scale into every cell width.
            natural = static_cast<double>(sum) / (count == 0 ? 1 : count);
        }
        // Kept as decimal text, so every use sees the width to 15 significant digits.
        result.Widths.push_back(SafeStrToFloat(FloatToStr(natural), 0.0));
        result.Widest.push_back(std::move(widest));
        result.Total += natural;
    }
    return result;
}

// For 600 pixels and natural widths that sum to 400 the scale is 1.5.
double WidthScale(long long span, double total) {
    if (total == 0.0)
        total = 1.0;
    return static_cast<double>(static_cast<long double>(span) / static_cast<long double>(total));
}

// Each column is rounded on its own, so the sum can miss the span by some pixels: three equal
// columns over 100 pixels get 33 each, 99 together. The heading and stripe fills run to the right
// edge and cover the rest.
int CellWidth(double naturalWidth, double scale) {
    return NearestInt(static_cast<long double>(naturalWidth) * static_cast<long double>(scale));
}

// A font height of 20 at scale 1.5 allows 20 x 1.8 x 1.5 = 54 pixels.
int RowHeightCap(long long fontHeight, double scale) {
    return NearestInt(static_cast<long double>(fontHeight) * 1.8L * static_cast<long double>(scale));
}

// maxValue must not be 0, which Draw ensures before its first bar. A value of 30 on a scale of 60
// fills 50 of 100 pixels.
int BarLength(double value, int groupWidth, double maxValue) {
    return NearestInt(static_cast<long double>(value) * groupWidth / static_cast<long double>(maxValue));
}

TColor RowColor(const TZoomReports& panel, int row, TColor color) {
    if (color != clNone)
        return color;
    return row % 2 == 0 ? panel.FColor : panel.FAltColor;
}

TColor DarkenColor(TColor color) {
    // System colours have to be resolved first, as their number holds an index instead of
    // channels.
    const TColor rgb = ColorToRGB(color);
    // The division truncates: 255 becomes 223 and 128 becomes 112.
    const int red = (rgb & 0xFF) * 7 / 8;
    const int green = ((rgb >> 8) & 0xFF) * 7 / 8;
    const int blue = ((rgb >> 16) & 0xFF) * 7 / 8;
    return RGB(red, green, blue) | 0x02000000;
}

void Draw(TZoomReports& panel, TCanvas& canvas, int left, int top, int right, int bottom) {
    panel.FRowHeight = 1;
    canvas.Font.Name = "Tahoma";
    canvas.Brush.Color = panel.FColor;
    canvas.FillRect(left, top, right, bottom);
    // Kept in 64 bits and saturated only for the canvas calls, so tall contents cannot wrap
    // around.
    long long y = top;
    const int reports = panel.Count();
    for (int i = 0; i < reports; ++i) {
        TZoomReport& report = *panel.Items(i);
        // The height below is divided by rows + 4 because the heading band takes three rows and
        // the empty row one. With 1000 pixels left, 6 rows and 2 reports to come, a row gets 1000
        // / 10 / 2 = 50.
        const int rows = report.FRows.Count();

        // Heading look.
        canvas.Font.Color = panel.FHeadFontColor;
        canvas.Font.Style = TFontStyle::Bold;
        canvas.Brush.Color = panel.FHeadColor;
        canvas.Brush.Style = TBrushStyle::Solid;

        // Row height from the space left, shared by the reports still to come.
        panel.FRowHeight =
            SaturateInt((static_cast<long long>(bottom) - y) / (static_cast<long long>(rows) + 4) / (reports - i));

        // Bar scale: raised to the report's largest bar value, never lowered; 0 would divide.
        for (int r = 0; r < rows; ++r) {
            const TZRows& row = *report.FRows.Rows(r);
            for (int k = 0; k < row.Count(); ++k) {
                // The index of the cell in the same row whose text gives the bar's value, or -1
                // for no bar.
                const int source = row.Cells(k)->FBarCell;
                if (source == -1)
                    continue;
                const double value = PercentToFloat(row.Cells(source)->FText);
                if (report.FMaxValue < value)
                    report.FMaxValue = value;
            }
        }
        if (report.FMaxValue == 0.0)
            report.FMaxValue = 1.0;

        // Natural column widths in the measuring font, Tahoma 14 points bold, scaled to the width.
        canvas.Font.SetSize(14);
        // Bold is still set from the heading look, so body texts are measured bold although they
        // are drawn plain.
        const TColumnWidths widths = MeasureColumns(canvas, report);
        const double scale = WidthScale(static_cast<long long>(right) - left, widths.Total);
        // Each column's width rounded once; a cell beyond the columns is refused as the width list refuses it.
        std::vector<int> cellWidths;
        cellWidths.reserve(widths.Widths.size());
        for (const double natural : widths.Widths)
            cellWidths.push_back(CellWidth(natural, scale));
        const auto cellWidth = [&](int k) {
            CheckListIndex(k, static_cast<long long>(cellWidths.size()));
            return cellWidths[static_cast<std::size_t>(k)];
        };

        // The row height may not make the text taller than the width allows.
        const int cap = RowHeightCap(std::llabs(static_cast<long long>(canvas.Font.Height)), scale);
        // Height that the cap frees goes to the later reports, whose share is worked out from the
        // space then left.
        if (panel.FRowHeight > cap)
            panel.FRowHeight = cap;
        const long long rh = panel.FRowHeight;

        // Heading band, title and column headings.
        canvas.FillRect(left, SaturateInt(y), right, SaturateInt(y + 3 * rh));
        // The three steps of y add up to the band, less what the divisions drop: for rh = 50 they
        // are 12, 87 and 50, so the body starts at 149 and its first row covers the band's last
        // pixel row.
        y += rh / 4;
        int x = left;
        DrawCellText(canvas, x, SaturateInt(y), SaturateInt(static_cast<long long>(right) - left),
                     SaturateInt(3 * rh / 2), report.FTitle, "center", "");
        y += 7 * rh / 4;
        // Nothing in the loop below advances x; that is left to DrawCellText, hence the reset
        // after the title.
        x = left;
        for (int k = 0; k < report.FColumns.Count(); ++k) {
            const TZColumn& column = *report.FColumns.Items(k);
            DrawCellText(canvas, x, SaturateInt(y), cellWidth(k), SaturateInt(rh), column.FCaption, column.FAlign,
                         widths.Widest[static_cast<std::size_t>(k)]);
        }
        y += rh;

        // Body rows.
        canvas.Font.Color = panel.FFontColor;
        canvas.Font.Style = TFontStyle::Plain;
        for (int j = 0; j < rows; ++j) {
            const TZRows& row = *report.FRows.Rows(j);
            const int rowTop = SaturateInt(y);
            const int rowBottom = SaturateInt(y + rh);
            // Bars leave the top pixel row of the row in the stripe colour.
            const int barTop = SaturateInt(y + 1);
            // The stripe goes over the full width first, and shows wherever no cell colour or bar
            // follows.
            canvas.Brush.Color = RowColor(panel, j, clNone);
            canvas.FillRect(left, rowTop, right, rowBottom);

            // Fills: own cell colours, and bars over groups of neighbouring cells with the same source.
            long long cellLeft = left;
            // No step in the loop header: a plain cell moves k by one, a bar group moves it to the
            // group's end.
            for (int k = 0; k < row.Count();) {
                const TZCell& cell = *row.Cells(k);
                if (cell.FBarCell == -1) {
                    const int width = cellWidth(k);
                    if (cell.FColor != clNone) {
                        canvas.Brush.Color = cell.FColor;
                        canvas.FillRect(SaturateInt(cellLeft), rowTop, SaturateInt(cellLeft + width), rowBottom);
                    }
                    cellLeft += width;
                    ++k;
                    continue;
                }
                // One bar runs across the whole group. Two cells of 40 and 60 pixels with a
                // half-full bar get 50 dark pixels: the first cell and 10 pixels of the second.
                int end = k + 1;
                while (end < row.Count() && row.Cells(end)->FBarCell == cell.FBarCell)
                    ++end;
                long long groupWidth = 0;
                for (int m = k; m < end; ++m)
                    groupWidth += cellWidth(m);
                const double value = PercentToFloat(row.Cells(cell.FBarCell)->FText);
                const long long bar = BarLength(value, SaturateInt(groupWidth), report.FMaxValue);
                // The group's first cell sets the colour for all of it; without a colour of its
                // own the bar is a darker stripe.
                const TColor color = RowColor(panel, j, cell.FColor);
                canvas.Brush.Color = DarkenColor(color);
                canvas.FillRect(SaturateInt(cellLeft), barTop, SaturateInt(cellLeft + bar), rowBottom);
                canvas.Brush.Color = color;
                canvas.FillRect(SaturateInt(cellLeft + bar), barTop, SaturateInt(cellLeft + groupWidth), rowBottom);
                cellLeft += groupWidth;
                k = end;
            }

            // Texts over the fills, bar cells included.
            x = left;
            // A pass of its own, because a group's bar would paint over texts already drawn in its
            // later cells.
            for (int k = 0; k < row.Count(); ++k) {
                // Refuses a cell without a column before Widest is indexed unchecked below.
                const int width = cellWidth(k);
                DrawCellText(canvas, x, rowTop, width, SaturateInt(rh), row.Cells(k)->FText,
                             report.FColumns.Items(k)->FAlign, widths.Widest[static_cast<std::size_t>(k)]);
            }
            y += rh;
        }
        // The empty row after the report.
        y += rh;
    }
    // Takes back the empty row after the last report. y began at top, so the result is a canvas
    // coordinate that includes top.
    panel.FUsedHeight = SaturateInt(y - panel.FRowHeight);
}

}  // namespace quorvel
