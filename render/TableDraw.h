#pragma once

#include <string>
#include <vector>

#include "core/Color.h"
#include "graphics/Canvas.h"
#include "report/ZoomReport.h"

namespace quorvel {

// The natural widths of a report's columns, measured in the canvas's current font.
struct TColumnWidths {
    // Per column: a "right" column's widest body text (numbers above 999 measured with separators) plus
    // two spaces; any other column's average body text plus two spaces. Each rounded to 15 significant
    // digits, as its decimal text reads back.
    std::vector<double> Widths;
    // Per column: the unformatted widest body text of a "right" column, else empty.
    std::vector<std::string> Widest;
    // The sum of the unrounded widths.
    double Total = 0.0;

    // Width of column k; raises "List index out of bounds (%d)" for a column the report lacks.
    double Width(int k) const;
};

// Measures the natural column widths of a report in the canvas's current font.
TColumnWidths MeasureColumns(TCanvas& canvas, const TZoomReport& report);

// The products below are rounded in extended precision, as the bars are: in double a product such as
// 53.4999... can round to 53.5 and then to 54, a pixel more than the drawing should give.

// The factor from natural widths to pixels: span / total (a total of 0 counts 1), divided in extended
// precision and kept as a double.
double WidthScale(long long span, double total);

// Pixels of a column: nearest(natural width x scale), halves to even, saturated.
int CellWidth(double naturalWidth, double scale);

// The width-based cap of the row height: nearest(font height x 1.8 x scale), halves to even, saturated.
int RowHeightCap(long long fontHeight, double scale);

// Pixels of a bar in a group of groupWidth pixels for a value on the scale maxValue: nearest(value x
// groupWidth / maxValue) in extended precision, halves to even, saturated.
int BarLength(double value, int groupWidth, double maxValue);

// The stripe colour of body row j: the given colour unless clNone, else the panel's FColor for an even
// row and its FAltColor for an odd one.
TColor RowColor(const TZoomReports& panel, int row, TColor color);

// A bar's colour: the concrete colour with red, green and blue each times 7 div 8, palette-relative.
TColor DarkenColor(TColor color);

// Paints the panel's reports one below the other into (left, top, right, bottom): per report a heading
// band with the title and column headings, the body rows in stripes with cell colours and bars, and an
// empty row. Rows are sized so all reports fit the height, columns scaled to fill the width. Sets the
// panel's FRowHeight and FUsedHeight and raises each report's FMaxValue to its largest bar value (0
// becomes 1). An error ends the drawing where it happens; FUsedHeight then keeps its earlier value.
void Draw(TZoomReports& panel, TCanvas& canvas, int left, int top, int right, int bottom);

}  // namespace quorvel
