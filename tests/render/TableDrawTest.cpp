#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "core/Errors.h"
#include "core/FormatSettings.h"
#include "core/Formatting.h"
#include "graphics/Canvas.h"
#include "render/Arithmetic.h"
#include "render/TableDraw.h"
#include "report/Numbers.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr TColor kStripe0 = RGB(255, 230, 230);
constexpr TColor kStripe1 = 0x02E6FFE6;  // palette-relative, as stored values may be
constexpr TColor kBand = clNavy;

// A panel whose fills are known by their colours, drawn into (3, 3, 397, 297) of a white image.
class TableDrawTest : public ::testing::Test {
  protected:
    TableDrawTest() : Image(400, 300, QImage::Format_RGB32), Canvas(Image, Fonts, 96) {
        // The user's number symbols, as the scoreboard reads them, whatever an earlier test set.
        SetFormatSettings(FormatSettingsFromLocale());
        Image.fill(kWhite);
        Panel.FHeadColor = kBand;
        Panel.FColor = kStripe0;
        Panel.FAltColor = kStripe1;
    }

    // Adds a report whose rows hold the texts, each cell without colour or bar.
    TZoomReport& AddReport(const std::string& title, const std::string& headings, const std::string& alignments,
                           const std::vector<std::vector<std::string>>& rows) {
        TZoomReport& report = *Panel.AddReport(title, headings, alignments);
        for (const auto& texts : rows) {
            TZRows& row = *report.FRows.Add(std::make_unique<TZRows>());
            for (const std::string& text : texts)
                row.AddCell(text, clNone);
        }
        return report;
    }
    TZoomReport& AddBlankReport(int rows) {
        return AddReport("", "\"\"", "left", std::vector<std::vector<std::string>>(rows, {""}));
    }

    void DrawPanel() { Draw(Panel, Canvas, 3, 3, 397, 297); }

    // Checks that column x holds, from y = from on, runs of the given colours and lengths.
    void ExpectRuns(int x, int from, const std::vector<std::pair<int, TColor>>& runs) {
        int y = from;
        for (const auto& [length, color] : runs) {
            for (int k = 0; k < length; ++k, ++y)
                ASSERT_EQ(Image.pixel(x, y), ToQRgb(color)) << "x " << x << ", y " << y;
        }
    }

    // The runs of colours along the pixel line y, from the left edge over width pixels.
    std::vector<std::pair<int, QRgb>> RunsAlong(int y, int width) {
        std::vector<std::pair<int, QRgb>> runs;
        for (int x = 3; x < 3 + width; ++x) {
            if (runs.empty() || runs.back().second != Image.pixel(x, y))
                runs.push_back({0, Image.pixel(x, y)});
            ++runs.back().first;
        }
        return runs;
    }

    // The cell widths Draw gives the report's columns in the rectangle's width.
    std::vector<int> CellWidths(const TZoomReport& report) {
        Canvas.Font.Name = "Tahoma";
        Canvas.Font.Style = TFontStyle::Bold;
        Canvas.Font.SetSize(14);
        const TColumnWidths widths = MeasureColumns(Canvas, report);
        std::vector<int> result;
        for (double width : widths.Widths)
            result.push_back(CellWidth(width, WidthScale(394, widths.Total)));
        return result;
    }

    QImage Image;
    TFontCache Fonts;
    TCanvas Canvas;
    TZoomReports Panel;
};

TEST_F(TableDrawTest, OneReportFillsBandRowsAndEmptyRow) {
    AddReport("Title", "Head", "left", std::vector<std::vector<std::string>>(10, {""}));
    DrawPanel();
    // RH = 294 div 14 = 21: band from 3, title box 8 to 39, headings 44 to 65, body rows 65 to 275.
    EXPECT_EQ(Panel.FRowHeight, 21);
    EXPECT_EQ(Panel.FUsedHeight, 275);
    std::vector<std::pair<int, TColor>> runs = {{62, kBand}};
    for (int j = 0; j < 10; ++j)
        runs.push_back({21, j % 2 == 0 ? kStripe0 : kStripe1});
    runs.push_back({22, kStripe0});  // the empty row and the rest of the rectangle
    EXPECT_EQ(Image.pixel(396, 2), kWhite);
    ExpectRuns(396, 3, runs);
    EXPECT_EQ(Image.pixel(396, 297), kWhite);
    EXPECT_EQ(Image.pixel(397, 100), kWhite);
    // Title and heading ink stays in their boxes.
    bool inTitle = false, inHeadings = false;
    for (int y = 3; y < 65; ++y) {
        for (int x = 3; x < 397; ++x) {
            if (Image.pixel(x, y) == ToQRgb(kBand))
                continue;
            ASSERT_TRUE((y >= 8 && y < 39) || (y >= 44 && y < 65)) << x << "," << y;
            (y < 39 ? inTitle : inHeadings) = true;
        }
    }
    EXPECT_TRUE(inTitle);
    EXPECT_TRUE(inHeadings);
}

TEST_F(TableDrawTest, ReportsShareTheHeightAndStripesStartAfresh) {
    AddBlankReport(10);
    AddBlankReport(4);
    DrawPanel();
    // The first: RH 10, ends after its empty row at 142; the second: RH = (297 - 142) div 8 = 19.
    EXPECT_EQ(Panel.FRowHeight, 19);
    EXPECT_EQ(Panel.FUsedHeight, 274);
    std::vector<std::pair<int, TColor>> runs = {{29, kBand}};
    for (int j = 0; j < 10; ++j)
        runs.push_back({10, j % 2 == 0 ? kStripe0 : kStripe1});
    runs.push_back({10, kStripe0});
    runs.push_back({56, kBand});  // band 142 to 199, body rows from 198
    for (int j = 0; j < 4; ++j)
        runs.push_back({19, j % 2 == 0 ? kStripe0 : kStripe1});
    runs.push_back({23, kStripe0});
    ExpectRuns(396, 3, runs);
}

TEST_F(TableDrawTest, PanelWithoutReportsIsOnlyFilled) {
    Panel.FRowHeight = 9;
    DrawPanel();
    EXPECT_EQ(Panel.FRowHeight, 1);
    EXPECT_EQ(Panel.FUsedHeight, 2);
    ExpectRuns(3, 3, {{294, kStripe0}});
    EXPECT_EQ(Image.pixel(2, 3), kWhite);
}

TEST_F(TableDrawTest, ReportWithoutRowsDrawsItsHeadingsAtZeroWidth) {
    AddReport("Standings", "Team,Points", "left,right", {});
    DrawPanel();
    // RH = 294 div 4 = 73; y: 3 + 18 + 127 + 73 + 73 (empty row) = 294.
    EXPECT_EQ(Panel.FRowHeight, 73);
    EXPECT_EQ(Panel.FUsedHeight, 221);
    ExpectRuns(396, 3, {{219, kBand}, {75, kStripe0}});
}

TEST_F(TableDrawTest, OwnCellColoursCoverTheStripe) {
    // Row 3 holds one cell only: the columns it lacks keep the stripe.
    TZoomReport& table = AddReport("", "a,b,c", "left,left,left", {{"", "", ""}, {"", "", ""}, {"", "", ""}, {""}});
    table.FRows.Rows(1)->Cells(1)->FColor = clYellow;
    table.FRows.Rows(3)->Cells(0)->FColor = clAqua;
    const std::vector<int> widths = CellWidths(table);
    DrawPanel();
    const int rh = Panel.FRowHeight;
    const int body = 3 + rh / 4 + 7 * rh / 4 + rh;
    const int x1 = 3 + widths[0];
    // Row 1: cell 1 yellow from its top pixel line on; its neighbours in the stripe.
    ExpectRuns(x1, body + rh, {{rh, clYellow}});
    ExpectRuns(x1 + widths[1] - 1, body + rh, {{rh, clYellow}});
    ExpectRuns(x1 - 1, body + rh, {{rh, kStripe1}});
    ExpectRuns(x1 + widths[1], body + rh, {{rh, kStripe1}});
    // Row 3: its one cell coloured, the columns it lacks in the stripe.
    ExpectRuns(3, body + 3 * rh, {{rh, clAqua}});
    ExpectRuns(x1, body + 3 * rh, {{rh, kStripe1}});
    ExpectRuns(396, body + 3 * rh, {{rh, kStripe1}});
}

TEST(BarLengthTest, NearestWithHalvesToEvenAndSaturated) {
    const struct {
        double Value;
        int GroupWidth;
        double Max;
        int Expected;
    } cases[] = {
        {50, 5, 100, 2},  // 2.5
        {70, 5, 100, 4},  // 3.5
        {100, 5, 100, 5},         {0, 5, 100, 0},           {1, 3, 3, 1}, {-50, 5, 100, -2}, {-1e300, 100, 1, INT_MIN},
        {1e300, 100, 1, INT_MAX}, {1e300, 100, 1e300, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarLength(c.Value, c.GroupWidth, c.Max), c.Expected) << c.Value;
}

TEST(ColourTest, RowColorAndDarkenColor) {
    TZoomReports panel;
    panel.FColor = clWhite;
    panel.FAltColor = 0x02FFFFE0;
    EXPECT_EQ(RowColor(panel, 0, clNone), clWhite);
    EXPECT_EQ(RowColor(panel, 1, clNone), 0x02FFFFE0);
    EXPECT_EQ(RowColor(panel, 4, clNone), clWhite);
    EXPECT_EQ(RowColor(panel, 3, clRed), clRed);
    const struct {
        TColor Color;
        TColor Expected;
    } cases[] = {
        {clWhite, 0x02DFDFDF}, {0x02FFFFE0, 0x02DFDFC4}, {clGray, 0x02707070},
        {clBlack, 0x02000000}, {clNone, 0x02DFDFDF},     {clBtnFace, 0x02AFB6B9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DarkenColor(c.Color), c.Expected) << std::hex << c.Color;
}

TEST_F(TableDrawTest, BarsFillGroupsOfCellsWithTheSameSource) {
    TZoomReport& report =
        AddReport("", "a,b,c,d", "left,left,left,left",
                  {{"", "", "", "10"}, {"5", "", "", "5"}, {"0", "", "", ""}, {"-1e300", "", "", ""}});
    const int sources[4][4] = {{3, 3, 3, 3}, {0, 0, 0, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            TZCell& cell = *report.FRows.Rows(j)->Cells(k);
            cell.FBarCell = sources[j][k];
            if (j == 0)
                cell.FColor = clYellow;
        }
    }
    const std::vector<int> w = CellWidths(report);
    DrawPanel();
    EXPECT_EQ(report.FMaxValue, 10.0);
    const int rh = Panel.FRowHeight;
    const int body = 3 + rh / 4 + 7 * rh / 4 + rh;
    const int groupA = w[0] + w[1] + w[2];
    const int all = groupA + w[3];
    // Scans the last pixel line of row j (below the digits' baseline) from the left edge.
    const auto runsOf = [&](int j) { return RunsAlong(body + j * rh + rh - 1, all); };
    // Row 0: the value equals the maximum, a full bar in the darkened own colour; the top line keeps the stripe.
    EXPECT_EQ(runsOf(0), (std::vector<std::pair<int, QRgb>>{{all, ToQRgb(DarkenColor(clYellow))}}));
    ExpectRuns(3, body, {{1, kStripe0}, {rh - 1, DarkenColor(clYellow)}});
    // Row 1: two groups, each half filled though both values are equal.
    const int barA = BarLength(5, groupA, 10);
    const int barB = BarLength(5, w[3], 10);
    const QRgb dark = ToQRgb(DarkenColor(kStripe1));
    const QRgb light = ToQRgb(kStripe1);
    EXPECT_EQ(runsOf(1), (std::vector<std::pair<int, QRgb>>{
                             {barA, dark}, {groupA - barA, light}, {barB, dark}, {w[3] - barB, light}}));
    // Row 2: a value of 0 leaves the group in the row colour.
    EXPECT_EQ(runsOf(2), (std::vector<std::pair<int, QRgb>>{{all, ToQRgb(kStripe0)}}));
    // Row 3: a bar far below the integer range draws nothing, its remainder reaches past the left edge.
    EXPECT_EQ(runsOf(3), (std::vector<std::pair<int, QRgb>>{{all, ToQRgb(kStripe1)}}));
    EXPECT_EQ(Image.pixel(0, body + 3 * rh + rh - 1), ToQRgb(kStripe1));
}

TEST_F(TableDrawTest, BarScaleIsRaisedNeverLoweredAndZeroBecomesOne) {
    const struct {
        std::vector<std::string> Values;
        double Preset;
        double Expected;
    } cases[] = {
        {{"30", "80%"}, 50, 80},  // a percent sign counts here
        {{"30", "80"}, 100, 100},
        {{"-5", "abc"}, 0, 1},
        {{}, 0, 1},
    };
    for (const auto& c : cases) {
        Panel.Clear();
        TZoomReport& report = AddReport("", "v", "right", {});
        for (const std::string& value : c.Values) {
            TZRows& row = *report.FRows.Add(std::make_unique<TZRows>());
            row.AddCell(value, clNone)->FBarCell = 0;
        }
        report.FMaxValue = c.Preset;
        DrawPanel();
        EXPECT_EQ(report.FMaxValue, c.Expected) << c.Preset;
        DrawPanel();
        EXPECT_EQ(report.FMaxValue, c.Expected) << c.Preset;
    }
}

TEST_F(TableDrawTest, NaturalWidthsTakeTheWidestOrTheAverage) {
    TZoomReport& report =
        AddReport("", "a,b,c,d", "right,left,Right,right",
                  {{"1500", "a", "1500", "12"}, {"999", "a", "x", "123"}, {"abc", "ab", "x", "abcde"}, {"123456.5"}});
    Canvas.Font.Name = "DejaVu Sans Mono";
    Canvas.Font.Height = -19;
    const int c = Canvas.TextWidth(QStringLiteral("a"));
    ASSERT_EQ(Canvas.TextWidth(QStringLiteral("1,500  ")), 7 * c);
    const TColumnWidths widths = MeasureColumns(Canvas, report);
    ASSERT_EQ(widths.Widths.size(), 4u);
    // 1500 is measured as 1,500; 123456.5 as written (its formatted 123,457 would not be wider).
    EXPECT_EQ(widths.Widths[0], 10 * c);
    EXPECT_EQ(widths.Widest[0], "123456.5");
    // An average over the rows that have the cell, kept to 15 significant digits.
    EXPECT_EQ(widths.Widths[1], SafeStrToFloat(FloatToStr(10.0 * c / 3), 0.0));
    if (c % 3 != 0) {
        EXPECT_NE(widths.Widths[1], 10.0 * c / 3);
    }
    EXPECT_EQ(widths.Widest[1], "");
    // Only the exact word "right" takes the widest.
    EXPECT_EQ(widths.Widths[2], 4 * c);
    // A text replaces the widest only when its own width exceeds the widest's with its two spaces.
    EXPECT_EQ(widths.Widths[3], 7 * c);
    EXPECT_EQ(widths.Widest[3], "abcde");
    EXPECT_DOUBLE_EQ(widths.Total, 10 * c + 10.0 * c / 3 + 4 * c + 7 * c);
    EXPECT_THROW_MSG(widths.Width(4), EListError, "List index out of bounds (4)");
}

// The host writes decimals with the user's decimal symbol: under de_DE "12,5" is a bar value, and a text
// with the other symbol is none.
TEST_F(TableDrawTest, BarValuesReadTheUserDecimalSymbol) {
    const char symbol = CurrentFormatSettings().DecimalSeparator;
    const char other = symbol == ',' ? '.' : ',';
    TZoomReport& report =
        AddReport("", "v", "left", {{std::string("12") + symbol + "5"}, {"25"}, {std::string("30") + other + "5"}});
    for (int j = 0; j < 3; ++j)
        report.FRows.Rows(j)->Cells(0)->FBarCell = 0;
    const int w = CellWidths(report)[0];
    DrawPanel();
    EXPECT_EQ(report.FMaxValue, 25.0);
    const int rh = Panel.FRowHeight;
    const int body = 3 + rh / 4 + 7 * rh / 4 + rh;
    const int bar = BarLength(12.5, w, 25.0);
    ASSERT_GT(bar, 0);
    EXPECT_EQ(RunsAlong(body + rh - 1, w),
              (std::vector<std::pair<int, QRgb>>{{bar, ToQRgb(DarkenColor(kStripe0))}, {w - bar, ToQRgb(kStripe0)}}));
    EXPECT_EQ(RunsAlong(body + 3 * rh - 1, w), (std::vector<std::pair<int, QRgb>>{{w, ToQRgb(kStripe0)}}));
}

// Each natural width is kept as text with the decimal symbol and read back with it: under every symbol
// the width survives to 15 significant digits (a comma written and a full stop expected gave 0 wide columns).
TEST_F(TableDrawTest, WidthListReadsBackUnderEveryDecimalSymbol) {
    TZoomReport& report = AddReport("", "a", "left", {{"a"}, {"a"}, {"ab"}});
    Canvas.Font.Name = "DejaVu Sans Mono";
    Canvas.Font.Height = -19;
    const int c = Canvas.TextWidth(QStringLiteral("a"));
    ASSERT_GT(c, 0);
    for (const FormatSettings& symbols :
         {FormatSettings{'.', ","}, FormatSettings{',', "."}, FormatSettings{',', "\xE2\x80\xAF"}}) {
        SetFormatSettings(symbols);
        const TColumnWidths widths = MeasureColumns(Canvas, report);
        EXPECT_NEAR(widths.Widths[0], 10.0 * c / 3, 1e-12 * c) << symbols.DecimalSeparator;
    }
}

// Column widths and the row-height cap are rounded from the extended-precision product, as the bars are.
// In double each of these products lands on a half and rounds a pixel the other way.
TEST(ExtendedPrecisionTest, CellWidthsAndTheCapRoundTheExtendedProduct) {
    const struct {
        int Span;
        double Total;
        double Width;
        int CellWidth;
    } widths[] = {
        {394, 20, 15, 295},  // 295.4999999999999893..., in double 295.5 and then 296
        {394, 24, 6, 99},    // 98.5000000000000071..., in double 98.5 and then 98
    };
    for (const auto& k : widths) {
        const double scale = WidthScale(k.Span, k.Total);
        EXPECT_EQ(CellWidth(k.Width, scale), k.CellWidth) << k.Span << " " << k.Total;
        EXPECT_NE(NearestInt(k.Width * scale), k.CellWidth) << "no longer a case that double rounds apart";
    }
    const struct {
        int Span;
        double Total;
        int FontHeight;
        int Cap;
    } caps[] = {
        {394, 788.0 / 5, 23, 103},  // 103.4999999999999999930..., in double 104
        {394, 7092.0 / 5, 19, 9},   // 9.4999999999999985..., in double 10
    };
    for (const auto& k : caps) {
        const double scale = WidthScale(k.Span, k.Total);
        EXPECT_EQ(RowHeightCap(k.FontHeight, scale), k.Cap) << k.Span << " " << k.Total;
        EXPECT_NE(NearestInt(k.FontHeight * 1.8 * scale), k.Cap) << "no longer a case that double rounds apart";
    }
    // A total of 0 counts 1.
    EXPECT_EQ(WidthScale(394, 0.0), 394.0);
}

TEST_F(TableDrawTest, ErrorsEndTheDrawingWhereTheyHappen) {
    // A bar source outside the row fails in the bar maximum, after the background fill.
    TZoomReport& bad = AddReport("", "a,b", "left,left", {{"a", "10"}});
    bad.FRows.Rows(0)->Cells(0)->FBarCell = 5;
    Panel.FUsedHeight = 77;
    EXPECT_THROW_MSG(DrawPanel(), EListError, "List index out of bounds (5)");
    EXPECT_EQ(Panel.FUsedHeight, 77);
    EXPECT_EQ(Panel.FRowHeight, 294 / 5);
    EXPECT_EQ(Image.pixel(396, 3), ToQRgb(kStripe0));

    // A row with more cells than columns fails in the fill pass, after the band and its own stripe.
    Panel.Clear();
    Image.fill(kWhite);
    AddReport("", "a,b", "left,left", {{"a", "b"}, {"a", "b", "c"}});
    EXPECT_THROW_MSG(DrawPanel(), EListError, "List index out of bounds (2)");
    EXPECT_EQ(Panel.FUsedHeight, 77);
    const int rh = Panel.FRowHeight;
    EXPECT_EQ(rh, 294 / 6);
    EXPECT_EQ(Image.pixel(396, 3), ToQRgb(kBand));
    EXPECT_EQ(Image.pixel(396, 3 + rh / 4 + 7 * rh / 4 + 2 * rh + 1), ToQRgb(kStripe1));

    // A number beyond a double fails where its text is drawn.
    Panel.Clear();
    AddReport("", "a", "left", {{"1E400"}});
    EXPECT_THROW_MSG(DrawPanel(), EOverflow, "Floating point overflow");
    EXPECT_EQ(Panel.FUsedHeight, 77);
}

}  // namespace
}  // namespace quorvel
