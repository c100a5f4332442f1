#include <string>

#include <gtest/gtest.h>
#include <QImage>

#include "core/Errors.h"
#include "core/FormatSettings.h"
#include "graphics/Canvas.h"
#include "render/Alignment.h"
#include "render/CellText.h"
#include "tests/TestLocales.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel {
namespace {

constexpr QRgb kBackground = 0xFF00FF00;

// A fixed-pitch font, in which every character, the space included, is c pixels wide at the entry
// height, so widths are character counts.
class CellTextTest : public ::testing::Test {
  protected:
    CellTextTest() : Image(400, 200, QImage::Format_RGB32), Canvas(Image, Fonts, 96) {
        SetFormatSettings(FormatSettings{});
        Image.fill(kBackground);
        Canvas.Font.Name = "DejaVu Sans Mono";
        Canvas.Font.Height = kEntryHeight;
        Canvas.Font.Color = clBlack;
        c = Canvas.TextWidth(QStringLiteral("a"));
    }

    TCellTextLayout Layout(std::string_view text, int cellWidth = 400, int rowHeight = 20,
                           std::string_view align = "left", std::string_view widest = "") {
        Canvas.Font.Height = kEntryHeight;
        return LayoutCellText(Canvas, 10, 5, cellWidth, rowHeight, text, align, widest);
    }

    // Width of a text of n characters at the height h.
    int WidthAt(int height, const QString& text) {
        const int saved = Canvas.Font.Height;
        Canvas.Font.Height = height;
        const int width = Canvas.TextWidth(text);
        Canvas.Font.Height = saved;
        return width;
    }
    int LineHeightAt(int height) {
        const int saved = Canvas.Font.Height;
        Canvas.Font.Height = height;
        const int lineHeight = Canvas.TextHeight(QString());
        Canvas.Font.Height = saved;
        return lineHeight;
    }

    static constexpr int kEntryHeight = -19;
    QImage Image;
    TFontCache Fonts;
    TCanvas Canvas;
    int c = 0;
};

TEST_F(CellTextTest, FontIsFixedPitch) {
    ASSERT_GT(c, 0);
    EXPECT_EQ(Canvas.TextWidth(QStringLiteral("ab  cd ef")), 9 * c);
}

TEST_F(CellTextTest, LargeNumbersAreFormattedBeforeTrimming) {
    const struct {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"999.9", "999.9"}, {"999.91", "1,000"},   {"1000.4", "1,000"}, {"-2500", "-2,500"}, {"-999.95", "-1,000"},
        {"12.5", "12.5"},   {"50%", "50%"},        {"2004", "2,004"},   {"1500.5", "1,501"}, {"1e15", "1E15"},
        {"", ""},           {"  1500  ", "1,500"}, {"\t1500", "1500"},  {"  a b  ", "a b"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Layout(k.Text).Text, QString::fromUtf8(k.Shown)) << k.Text;
}

// Under the user's locale a large number takes its thousands separator; a decimal written with its decimal
// symbol is a number as well.
TEST_F(CellTextTest, LargeNumbersTakeTheUserThousandsSeparator) {
    const TTestLocale* locale = CurrentTestLocale();
    if (locale == nullptr)
        GTEST_SKIP() << "LC_ALL names no test locale; ctest runs this under C, de_DE.UTF-8 and fr_FR.UTF-8";
    const struct {
        const char* Locale;
        const char* Decimal;
        const char* Shown;
    } cases[] = {
        {"C", "-1234567.5", "-1,234,568"},
        {"de_DE.UTF-8", "-1234567,5", "-1.234.568"},
        {"fr_FR.UTF-8", "-1234567,5", "-1\u202F234\u202F568"},
    };
    SetFormatSettings(FormatSettingsFromLocale());
    for (const auto& k : cases) {
        if (std::string_view(k.Locale) != locale->Name)
            continue;
        EXPECT_EQ(Layout(k.Decimal).Text, QString::fromUtf8(k.Shown));
        EXPECT_EQ(Layout("-1234568").Text, QString::fromUtf8(k.Shown));
    }
}

// fr_FR groups with a narrow no-break space, three bytes in UTF-8: it is one character of the text, never
// a place to split it, and draws as a blank narrower than a space (from a fallback face where the cell's
// face lacks it), not as a missing-glyph box.
TEST_F(CellTextTest, ANarrowNoBreakSpaceGroupsLikeAnyCharacter) {
    SetFormatSettings(FormatSettings{',', "\xE2\x80\xAF"});
    const QString narrow = QStringLiteral(u"\u202F");
    const TCellTextLayout layout = Layout("1234567", 3 * c, 40);
    EXPECT_EQ(layout.Text, QStringLiteral(u"1\u202F234\u202F567"));
    EXPECT_EQ(layout.Line1, layout.Text);
    EXPECT_EQ(layout.Line2, QString());
    ASSERT_EQ(layout.Pieces.size(), 1u);
    EXPECT_EQ(layout.Pieces[0].Text, layout.Text);

    Canvas.Font.Name = "Tahoma";
    Canvas.Font.Height = 19;
    const int advance =
        Canvas.TextWidth(QStringLiteral("1") + narrow + QStringLiteral("2")) - Canvas.TextWidth(QStringLiteral("12"));
    EXPECT_GT(advance, 0);
    EXPECT_LE(advance, Canvas.TextWidth(QStringLiteral(" ")));
    int x = 0;
    DrawCellText(Canvas, x, 0, 400, 100, "\xE2\x80\xAF", "left", "");
    for (int y = 0; y < Image.height(); ++y) {
        for (int i = 0; i < Image.width(); ++i)
            ASSERT_EQ(Image.pixel(i, y), kBackground) << i << ", " << y;
    }
}

TEST_F(CellTextTest, LinesSplitWhereTheFirstPartStopsBeingNarrower) {
    const struct {
        const char* Text;
        const char* Line1;
        const char* Line2;
    } cases[] = {
        {"ab cd efgh ij", "ab cd", "efgh ij"},  // words of 2, 2, 4 and 2 characters
        {"abc defg hijklmn", "abc defg", "hijklmn"},
        {"nospace", "nospace", ""},
        {"ab  cd", "ab", " cd"},  // an empty word between two spaces
        {"a  bcdef", "a ", "bcdef"},
        {"abcdef g", "abcdef", "g"},
        {"ab cd", "ab", "cd"},  // equal widths keep the first position
    };
    for (const auto& k : cases) {
        const TCellTextLayout layout = Layout(k.Text);
        EXPECT_EQ(layout.Line1, QString::fromUtf8(k.Line1)) << k.Text;
        EXPECT_EQ(layout.Line2, QString::fromUtf8(k.Line2)) << k.Text;
    }
}

TEST_F(CellTextTest, TheRestIsCutAt999CharactersNeverInsideOne) {
    const std::string longRest = "a " + std::string(1200, 'b') + " c";
    EXPECT_EQ(Layout(longRest, 400, 20).Line2, QString(999, u'b'));
    // A character outside the Basic Multilingual Plane is two UTF-16 units but one character.
    const std::string emoji = "a " + std::string(998, 'b') + "\xF0\x9F\x98\x80" + "cc";
    const QString line2 = Layout(emoji).Line2;
    EXPECT_EQ(line2.size(), 1000);
    EXPECT_EQ(line2.right(2), QString::fromUtf8("\xF0\x9F\x98\x80"));
    // The one-line layout draws the whole text.
    const TCellTextLayout wide = Layout(longRest, 100000, 20);
    ASSERT_TRUE(wide.OneLine);
    EXPECT_EQ(wide.Pieces.at(0).Text.size(), static_cast<qsizetype>(longRest.size()));
}

TEST_F(CellTextTest, FontShrinksUntilOneLineFits) {
    const QString text = QStringLiteral("abcdefghij");
    const int cellWidth = WidthAt(12, text + QStringLiteral("  "));
    const TCellTextLayout layout = Layout("abcdefghij", cellWidth, 30);
    int expected = 30;
    while (WidthAt(expected, text + QStringLiteral("  ")) > cellWidth)
        --expected;
    EXPECT_TRUE(layout.OneLine);
    EXPECT_EQ(Canvas.Font.Height, expected);
    EXPECT_GE(Canvas.Font.Height, 12);
    ASSERT_EQ(layout.Pieces.size(), 1u);
    EXPECT_EQ(layout.Pieces[0].Y, 5 + (30 - LineHeightAt(expected)) / 2);
}

TEST_F(CellTextTest, TwoLinesWhenOnlyTheHalvesFit) {
    // Each half with its two spaces fits at half the row height, the whole text does not.
    const int rowHeight = 40;
    const int half = 20;
    const int cellWidth = WidthAt(half, QStringLiteral("abcd  "));
    const TCellTextLayout layout = Layout("abcd efgh", cellWidth, rowHeight);
    EXPECT_FALSE(layout.OneLine);
    EXPECT_GE(Canvas.Font.Height, half);
    const int lineHeight = Canvas.TextHeight(QString());
    EXPECT_LE(2 * lineHeight, rowHeight);
    ASSERT_EQ(layout.Pieces.size(), 2u);
    // Line 1 ends on the middle of the row, line 2 follows it.
    EXPECT_EQ(layout.Pieces[0].Text, QStringLiteral("abcd"));
    EXPECT_EQ(layout.Pieces[0].Y, rowHeight / 2 + 5 - lineHeight);
    EXPECT_EQ(layout.Pieces[1].Text, QStringLiteral("efgh"));
    EXPECT_EQ(layout.Pieces[1].Y, rowHeight / 2 + 5);
    EXPECT_EQ(layout.Pieces[0].X, 10);
}

TEST_F(CellTextTest, NothingFitsGivesHeightOneInTwoLines) {
    const TCellTextLayout layout = Layout("abcdefghijklmnop", 5, 30, "center");
    EXPECT_EQ(Canvas.Font.Height, 1);
    EXPECT_FALSE(layout.OneLine);
    ASSERT_EQ(layout.Pieces.size(), 1u);  // an empty line 2 draws nothing
    EXPECT_EQ(layout.Pieces[0].Y, 30 / 2 + 5 - LineHeightAt(1));
}

TEST_F(CellTextTest, RowHeightOfOneOrLessMeasuresNothing) {
    for (const int rowHeight : {1, 0, -5}) {
        const TCellTextLayout layout = Layout("far too wide for the cell", 3, rowHeight);
        EXPECT_TRUE(layout.OneLine) << rowHeight;
        EXPECT_EQ(Canvas.Font.Height, rowHeight);
        ASSERT_EQ(layout.Pieces.size(), 1u);
        EXPECT_EQ(layout.Pieces[0].Text, QStringLiteral("far too wide for the cell"));
    }
}

TEST_F(CellTextTest, RightColumnsAreSizedByTheirWidestText) {
    // The widest text fits on one line only below the row height, but far above half of it.
    const int cellWidth = WidthAt(22, QStringLiteral("abcdef  "));
    Layout("abcdef", cellWidth, 30, "right");
    const int widestHeight = Canvas.Font.Height;
    ASSERT_LT(widestHeight, 30);
    // A narrower text is fitted against the widest one...
    TCellTextLayout layout = Layout("ab", cellWidth, 30, "right", "abcdef");
    EXPECT_TRUE(layout.OneLine);
    EXPECT_EQ(Canvas.Font.Height, widestHeight);
    // ...but not in a column whose word is not exactly "right": there it keeps its own larger size.
    layout = Layout("ab", cellWidth, 30, "Right", "abcdef");
    EXPECT_GT(Canvas.Font.Height, widestHeight);
    // The widest text is measured as written, though a number in it would be drawn formatted.
    Layout("ab", cellWidth, 30, "right", "123456");
    EXPECT_EQ(Canvas.Font.Height, widestHeight);
    // A text wider than the widest is its own reference.
    Layout("abcdefg", cellWidth, 30, "left");
    const int ownHeight = Canvas.Font.Height;
    Layout("abcdefg", cellWidth, 30, "right", "abc");
    EXPECT_EQ(Canvas.Font.Height, ownHeight);
}

TEST_F(CellTextTest, NarrowTextInARightColumnMayFitAsLineOneFirst) {
    // "ab" meets the two-line rule (its width with two spaces, twice its height) at a larger height than
    // the one at which the widest text fits on one line: it is drawn there as line 1, above the middle.
    const int rowHeight = 40;
    const int cellWidth = WidthAt(rowHeight / 2, QStringLiteral("ab  "));
    const TCellTextLayout layout = Layout("ab", cellWidth, rowHeight, "right", "abcdefgh");
    EXPECT_FALSE(layout.OneLine);
    EXPECT_LE(2 * Canvas.TextHeight(QString()), rowHeight);
    EXPECT_GE(Canvas.Font.Height, rowHeight / 2);
    ASSERT_EQ(layout.Pieces.size(), 1u);
    EXPECT_EQ(layout.Pieces[0].Y, rowHeight / 2 + 5 - Canvas.TextHeight(QString()));
}

TEST_F(CellTextTest, AlignmentWordPlacesByItsFirstLetter) {
    const int cellWidth = 200;
    const struct {
        const char* Align;
        char Place;
    } cases[] = {{"left", 'l'},   {"l", 'l'},     {"right", 'r'}, {"rabbit", 'r'},
                 {"center", 'c'}, {"Right", 'c'}, {"LEFT", 'c'},  {"", 'c'}};
    for (const auto& k : cases) {
        const TCellTextLayout layout = Layout("  abc  ", cellWidth, 20, k.Align, "");
        ASSERT_EQ(layout.Pieces.size(), 1u);
        const int width = Canvas.TextWidth(QStringLiteral("abc"));
        const int expected = k.Place == 'l'   ? 10
                             : k.Place == 'r' ? 10 + cellWidth - Canvas.TextWidth(QStringLiteral("abc "))
                                              : 10 + (cellWidth - width) / 2;
        EXPECT_EQ(layout.Pieces[0].X, expected) << k.Align;
        EXPECT_EQ(layout.Pieces[0].Y, 5 + (20 - Canvas.TextHeight(QString())) / 2) << k.Align;
    }
    // Halves truncate toward zero when the text is wider than the cell.
    const TCellTextLayout over = Layout("abcdefghijklmnop", 1, 1, "center");
    EXPECT_EQ(over.Pieces[0].X, 10 + (1 - Canvas.TextWidth(QStringLiteral("abcdefghijklmnop"))) / 2);
}

// The two rules of the alignment word: the exact "right" makes a number column, the first letter places.
TEST(ReadAlignmentTest, NumberColumnByTheWholeWordPlaceByTheFirstLetter) {
    const struct {
        const char* Word;
        TPlacement Placement;
        bool NumberColumn;
    } cases[] = {
        {"right", TPlacement::Right, true},    {"Right", TPlacement::Centred, false},
        {"RIGHT", TPlacement::Centred, false}, {"rabbit", TPlacement::Right, false},
        {"right ", TPlacement::Right, false},  {" right", TPlacement::Centred, false},
        {"left", TPlacement::Left, false},     {"l", TPlacement::Left, false},
        {"LEFT", TPlacement::Centred, false},  {"center", TPlacement::Centred, false},
        {"", TPlacement::Centred, false},
    };
    for (const auto& k : cases) {
        const TAlignment alignment = ReadAlignment(k.Word);
        EXPECT_EQ(alignment.Placement, k.Placement) << '"' << k.Word << '"';
        EXPECT_EQ(alignment.NumberColumn, k.NumberColumn) << '"' << k.Word << '"';
    }
}

TEST_F(CellTextTest, DrawingIsTransparentAndAdvancesByTheCellWidth) {
    int x = 10;
    DrawCellText(Canvas, x, 5, 120, 30, "Wolves", "left", "");
    EXPECT_EQ(x, 130);
    EXPECT_EQ(Canvas.BkMode(), TBkMode::Transparent);
    int ink = 0;
    for (int py = 0; py < Image.height(); ++py) {
        for (int px = 0; px < Image.width(); ++px) {
            const QRgb pixel = Image.pixel(px, py);
            if (pixel == kBackground)
                continue;
            ++ink;
            EXPECT_TRUE(px >= 10 && px < 130 && py >= 5 && py < 35) << px << "," << py;
        }
    }
    EXPECT_GT(ink, 0);
    for (const int width : {0, -7, 5}) {
        int at = 3;
        DrawCellText(Canvas, at, 5, width, 30, "far too wide for five pixels", "center", "");
        EXPECT_EQ(at, 3 + width);
    }
}

TEST_F(CellTextTest, NumberBeyondADoubleFailsBeforeAnything) {
    const QImage before = Image.copy();
    int x = 10;
    EXPECT_THROW_MSG(DrawCellText(Canvas, x, 5, 100, 30, "1E400", "left", ""), EOverflow, "Floating point overflow");
    EXPECT_EQ(x, 10);
    EXPECT_EQ(Canvas.Font.Height, kEntryHeight);
    EXPECT_EQ(Image, before);
}

}  // namespace
}  // namespace quorvel
