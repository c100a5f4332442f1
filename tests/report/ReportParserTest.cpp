/*
 * Parses report messages into a panel list and checks the resulting model, the error texts and
 * what an error leaves behind. A message is a flat token list: a command word, then for each panel
 * four colours, a title, captions and alignments, followed by rows of cells with three tokens
 * each. EOREOR ends a row, EOTEOT a table and EOSEOS the message. The fixture's list already holds
 * a panel, and several tests parse into it repeatedly, so leftovers of an earlier message would
 * show. Decimal settings are process-wide and are restored after each test.
 */
#include "report/ReportParser.h"

#include <malloc.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "core/FormatSettings.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel {
namespace {

// The message of a panel with one table of two columns and two rows, as the host writes it.
const char kExampleMessage[] =
    R"(DISPLAYREPORTS,clWhite,clNavy,$FFFFFF,clSilver,"Team scores","Team,Score","left,right",)"
    R"(Red,clNone,1,120,clNone,1,EOREOR,Blue,clYellow,-1,95,clNone,1,EOREOR,EOTEOT,EOSEOS)";

// A panel list that still holds a panel of an earlier message, as the main window's does.
class ParseReportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = CurrentFormatSettings();
        SetFormatSettings(FormatSettings{'.', ","});
        auto old = std::make_unique<TZoomReports>();
        // This panel makes the count checks meaningful: a parse that added to the list without
        // emptying it would leave one panel too many.
        old->AddReport("old", "a", "left");
        panels.AddPanel(std::move(old));
    }
    void TearDown() override { SetFormatSettings(saved_); }

    // The token list is gone when this returns, so the texts checked afterwards must be held by
    // the panels themselves.
    void Parse(std::string_view message) { ParseReports(TStringList(message), panels); }

    // Parses a message expected to fail with the text.
    void ParseFails(std::string_view message, std::string_view error) {
        SCOPED_TRACE(std::string(message));
        // List, conversion and overflow errors all pass as Exception here, so it is the text that
        // tells them apart.
        EXPECT_TRUE(::quorvel::testing::ThrowsWithText<Exception>([&] { Parse(message); }, error));
    }

    // Looks the table up on each call, so it stays right after another parse has rebuilt the list.
    // The panel must have a table, which is not so after some errors.
    TZoomReport* Table(int panel) const { return panels.Items(panel)->Items(0); }
    TZCell* Cell(int panel, int row, int cell) const { return Table(panel)->FRows.Rows(row)->Cells(cell); }

    TZoomReportss panels;

  private:
    FormatSettings saved_;
};

TEST_F(ParseReportsTest, WorkedExample) {
    Parse(kExampleMessage);
    ASSERT_EQ(panels.Count(), 1);
    const TZoomReports* panel = panels.Items(0);
    EXPECT_EQ(panel->FHeadFontColor, 0x00FFFFFF);
    EXPECT_EQ(panel->FHeadColor, 0x00800000);
    // The message has no token for the font colour, the row height or the used height. These are
    // the values a new panel starts with.
    EXPECT_EQ(panel->FFontColor, 0x00000000);
    EXPECT_EQ(panel->FColor, 0x00FFFFFF);
    EXPECT_EQ(panel->FAltColor, 0x00C0C0C0);
    EXPECT_EQ(panel->FRowHeight, 1);
    EXPECT_EQ(panel->FUsedHeight, 0);
    ASSERT_EQ(panel->Count(), 1);

    const TZoomReport* table = Table(0);
    EXPECT_EQ(table->FTitle, "Team scores");
    ASSERT_EQ(table->FColumns.Count(), 2);
    EXPECT_EQ(table->FColumns.Items(0)->FCaption, "Team");
    EXPECT_EQ(table->FColumns.Items(0)->FAlign, "left");
    EXPECT_EQ(table->FColumns.Items(1)->FCaption, "Score");
    EXPECT_EQ(table->FColumns.Items(1)->FAlign, "right");
    // A cell counts towards the maximum when its bar source is its own position in the row. Here
    // that holds for 120 and 95, both at position 1 with source 1. Red also names cell 1 but
    // stands at 0, so its text is not read as a value.
    EXPECT_EQ(table->FMaxValue, 120.0);

    struct Expected {
        const char* text;
        TColor color;
        int bar;
    };
    // A bar source of -1 means no bar, as for Blue. Any other number is the position of a cell in
    // the row.
    const Expected rows[2][2] = {{{"Red", clNone, 1}, {"120", clNone, 1}},
                                 {{"Blue", 0x0000FFFF, -1}, {"95", clNone, 1}}};
    ASSERT_EQ(table->FRows.Count(), 2);
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(table->FRows.Rows(r)->Count(), 2);
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " cell " + std::to_string(c));
            EXPECT_EQ(Cell(0, r, c)->FText, rows[r][c].text);
            EXPECT_EQ(Cell(0, r, c)->FColor, rows[r][c].color);
            EXPECT_EQ(Cell(0, r, c)->FBarCell, rows[r][c].bar);
        }
    }
}

TEST_F(ParseReportsTest, EmptyMessageClearsThePanels) {
    // EOSEOS is looked for where the first colour of a panel would stand, so a message may have no
    // panels at all.
    Parse("DISPLAYREPORTS,EOSEOS");
    EXPECT_EQ(panels.Count(), 0);
    // Whatever follows the end of the message is never read.
    Parse(R"(DISPLAYREPORTS,EOSEOS,notacolour,"unclosed)");
    EXPECT_EQ(panels.Count(), 0);
}

TEST_F(ParseReportsTest, EmptyTablesAndRows) {
    // After the title "Rows" the two empty tokens are captions and alignments, and an empty
    // caption list gives no columns. Each EOREOR that stands where a cell could start closes a row
    // without cells.
    Parse("DISPLAYREPORTS,0,0,0,0,Empty,a,l,EOTEOT,1,2,3,4,Rows,,,EOREOR,EOREOR,EOTEOT,EOSEOS");
    ASSERT_EQ(panels.Count(), 2);
    EXPECT_EQ(Table(0)->FTitle, "Empty");
    EXPECT_EQ(Table(0)->FRows.Count(), 0);
    EXPECT_EQ(Table(1)->FColumns.Count(), 0);
    ASSERT_EQ(Table(1)->FRows.Count(), 2);
    EXPECT_EQ(Table(1)->FRows.Rows(0)->Count(), 0);
    EXPECT_EQ(Table(1)->FRows.Rows(1)->Count(), 0);
    EXPECT_EQ(panels.Items(1)->FAltColor, 4);
}

TEST_F(ParseReportsTest, EndWordsCountOnlyWhereTheGrammarLooksForThem) {
    // EOSEOS and eoreor are cell texts here; EOTEOT as a later cell text is data too.
    Parse("DISPLAYREPORTS,0,0,0,0,T,a,l,EOSEOS,0,-1,eoreor,0,-1,EOTEOT,0,-1,EOREOR,EOTEOT,EOSEOS");
    ASSERT_EQ(Table(0)->FRows.Count(), 1);
    ASSERT_EQ(Table(0)->FRows.Rows(0)->Count(), 3);
    EXPECT_EQ(Cell(0, 0, 0)->FText, "EOSEOS");
    EXPECT_EQ(Cell(0, 0, 1)->FText, "eoreor");
    EXPECT_EQ(Cell(0, 0, 2)->FText, "EOTEOT");
}

// The maximum starts at 0, is gathered over the whole message and is then given to every table. In
// the first case 80 in one panel and 120 in the next give both tables 120.
TEST_F(ParseReportsTest, MessageMaximum) {
    struct Case {
        const char* name;
        std::string message;
        double expected;
    };
    const std::string head = "DISPLAYREPORTS,clWhite,clGray,clWhite,clSilver,T,\"a,b,c\",\"l,r,r\",";
    // In "no value cells" the 90 stands at position 1 but names 2, so nothing counts. In the last
    // case the quotes keep the blanks around 2.5E1 in the token, and the number conversion then
    // skips them.
    const Case cases[] = {
        {"shared by every panel",
         head + "x,clNone,-1,80,clNone,1,EOREOR,EOTEOT,1,2,3,4,U,a,l,120,clNone,0,EOREOR,EOTEOT,EOSEOS", 120.0},
        {"negative values never lower it", head + "-5,clNone,0,-9,clNone,1,EOREOR,EOTEOT,EOSEOS", 0.0},
        {"no value cells", head + "80,clNone,-1,90,clNone,2,EOREOR,EOTEOT,EOSEOS", 0.0},
        {"percent counts 0", head + "50%,clNone,0,EOREOR,EOTEOT,EOSEOS", 0.0},
        {"no number counts 0", head + "abc,clNone,0,7,clNone,1,EOREOR,EOTEOT,EOSEOS", 7.0},
        {"position counted per row", head + "9,clNone,-1,EOREOR,33,clNone,0,EOREOR,EOTEOT,EOSEOS", 33.0},
        {"a bar source naming a later cell is no value cell", head + "200,clNone,2,10,clNone,1,EOREOR,EOTEOT,EOSEOS",
         10.0},
        {"a value cell read in the decimal notation", head + "\" 2.5E1 \",clNone,0,EOREOR,EOTEOT,EOSEOS", 25.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list carries over from case to case, so the 120 of the first must not survive into
        // the second, which expects 0.
        Parse(c.message);
        for (int i = 0; i < panels.Count(); ++i)
            EXPECT_EQ(Table(i)->FMaxValue, c.expected);
    }
}

TEST_F(ParseReportsTest, BarSourcesAreStoredAsReceived) {
    Parse(R"(DISPLAYREPORTS,0,0,0,0,T,a,l,a,0,2,b,0,+1,c,0,01,d,0," 1",e,0,$FFFFFFFF,f,0,99,EOREOR,EOTEOT,EOSEOS)");
    // The texts go through the integer notation, so +1, 01 and " 1" all give 1 and $FFFFFFFF gives
    // -1. A source is not checked against the row: 99 is kept although the row has six cells.
    const int expected[] = {2, 1, 1, 1, -1, 99};
    ASSERT_EQ(Table(0)->FRows.Rows(0)->Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Cell(0, 0, i)->FBarCell, expected[i]) << "cell " << i;
}

TEST_F(ParseReportsTest, ErrorTexts) {
    // Holds tokens 0 to 7. The comma at the end adds no empty token, so the first cell text is
    // token 8, its colour 9 and its bar source 10.
    const std::string head = "DISPLAYREPORTS,0,0,0,0,T,a,l,";
    struct Case {
        std::string message;
        std::string error;
    };
    // The index in a message shows what was being read when the tokens ran out. After a whole cell
    // at 8 to 10 the parser looks for the next cell or EOREOR at 11. With four colours and nothing
    // more it fails at 7, not at 5, while a missing fourth colour fails at 4 before that.
    const Case cases[] = {
        {"DISPLAYREPORTS", "List index out of bounds (1)"},
        {"DISPLAYREPORTS,0,0,0,0", "List index out of bounds (7)"},  // alignments are read first
        {"DISPLAYREPORTS,0,0,0,0,T,a", "List index out of bounds (7)"},
        {"DISPLAYREPORTS,0,0,0", "List index out of bounds (4)"},
        {head, "List index out of bounds (8)"},
        {head + "x,0,-1", "List index out of bounds (11)"},
        {head + "x,0", "List index out of bounds (10)"},
        {head + "x", "List index out of bounds (9)"},
        {head + "EOREOR", "List index out of bounds (9)"},
        {head + "EOTEOT", "List index out of bounds (9)"},
        {"DISPLAYREPORTS,eoseos", "'eoseos' is not a valid integer value"},
        {"DISPLAYREPORTS,0,0,red,0,T,a,l,EOTEOT,EOSEOS", "'red' is not a valid integer value"},
        {head + "x,#FF0000,-1,EOREOR,EOTEOT,EOSEOS", "'#FF0000' is not a valid integer value"},
        {head + "x,0,1.0,EOREOR,EOTEOT,EOSEOS", "'1.0' is not a valid integer value"},
        {head + "x,0,\"1 \",EOREOR,EOTEOT,EOSEOS", "'1 ' is not a valid integer value"},
        {head + "1E400,0,0,EOREOR,EOTEOT,EOSEOS", "Floating point overflow"},
    };
    // Each failed parse leaves a partly built list, and the next one has to start over from it.
    for (const Case& c : cases)
        ParseFails(c.message, c.error);
    // A text beyond a double's range is harmless where it is no value cell.
    Parse(head + "1E400,0,-1,EOREOR,EOTEOT,EOSEOS");
    EXPECT_EQ(Cell(0, 0, 0)->FText, "1E400");
}

TEST_F(ParseReportsTest, StateLeftByAnError) {
    // A colour fails: the panel is in the list with the colours converted before it.
    ParseFails("DISPLAYREPORTS,clRed,clNavy,bad,clLime,T,a,l,EOTEOT,EOSEOS", "'bad' is not a valid integer value");
    ASSERT_EQ(panels.Count(), 1);
    EXPECT_EQ(panels.Items(0)->FHeadFontColor, clRed);
    EXPECT_EQ(panels.Items(0)->FHeadColor, clNavy);
    // The body colour failed, and the one after it was never reached, so both still have a new
    // panel's values. The clLime in the message is not applied.
    EXPECT_EQ(panels.Items(0)->FColor, clWhite);
    EXPECT_EQ(panels.Items(0)->FAltColor, 0x02FFFFE0);
    EXPECT_EQ(panels.Items(0)->Count(), 0);

    // Cut after the colours: no table yet.
    ParseFails("DISPLAYREPORTS,clRed,clNavy,clLime,clAqua", "List index out of bounds (7)");
    ASSERT_EQ(panels.Count(), 1);
    EXPECT_EQ(panels.Items(0)->FAltColor, clAqua);
    // The alignments at token 7 are fetched before a table is added, so a cut there leaves a panel
    // without one.
    EXPECT_EQ(panels.Items(0)->Count(), 0);

    // A bar source fails in the second panel: the first panel is whole, the failing cell stays
    // with no bar, a cell whose colour failed is not made, and no maximum is given.
    const std::string first = "DISPLAYREPORTS,0,0,0,0,A,a,l,50,0,0,EOREOR,EOTEOT,";
    ParseFails(first + "0,0,0,0,B,\"a,b\",\"l,r\",x,0,-1,EOREOR,y,0,1,z,0,one,EOREOR,EOTEOT,EOSEOS",
               "'one' is not a valid integer value");
    ASSERT_EQ(panels.Count(), 2);
    EXPECT_EQ(Table(1)->FTitle, "B");
    ASSERT_EQ(Table(1)->FRows.Count(), 2);
    ASSERT_EQ(Table(1)->FRows.Rows(1)->Count(), 2);
    EXPECT_EQ(Cell(1, 1, 0)->FBarCell, 1);
    EXPECT_EQ(Cell(1, 1, 1)->FText, "z");
    // A cell is added once its colour is converted and starts with no bar. The source is stored
    // afterwards, so when "one" fails the cell z remains with -1.
    EXPECT_EQ(Cell(1, 1, 1)->FBarCell, -1);
    // The first panel has a value cell of 50, yet its maximum stays 0, because maxima are handed
    // out only after the whole message has been read.
    EXPECT_EQ(Table(0)->FMaxValue, 0.0);
    EXPECT_EQ(Table(1)->FMaxValue, 0.0);

    ParseFails(first + "0,0,0,0,B,a,l,x,0,-1,y,bad,0,EOREOR,EOTEOT,EOSEOS", "'bad' is not a valid integer value");
    // Only x is there: the colour of y failed before its cell was added.
    EXPECT_EQ(Table(1)->FRows.Rows(0)->Count(), 1);

    // An overflowing value cell keeps its bar source, which was stored before its value was read.
    ParseFails(first + "0,0,0,0,B,a,l,1E400,0,0,EOREOR,EOTEOT,EOSEOS", "Floating point overflow");
    // The source is 0 and not -1, which shows that it was stored before the text 1E400 was
    // converted.
    EXPECT_EQ(Cell(1, 0, 0)->FBarCell, 0);
    EXPECT_EQ(Table(0)->FMaxValue, 0.0);
}

// Every field of the panel list, and the error of the parse that built it, as one text.
std::string ParseAndDescribe(std::string_view message, TZoomReportss& panels) {
    std::string text;
    // The error is caught here so that the partly built list is described as well. Two parses
    // match only if both the message and the state left behind agree.
    try {
        ParseReports(TStringList(message), panels);
    } catch (const Exception& error) {
        text = std::string("error: ") + error.what() + "\n";
    }
    for (int i = 0; i < panels.Count(); ++i) {
        const TZoomReports& panel = *panels.Items(i);
        text += "panel " + std::to_string(panel.FHeadFontColor) + " " + std::to_string(panel.FHeadColor) + " " +
                std::to_string(panel.FFontColor) + " " + std::to_string(panel.FColor) + " " +
                std::to_string(panel.FAltColor) + " " + std::to_string(panel.FRowHeight) + " " +
                std::to_string(panel.FUsedHeight) + "\n";
        for (int t = 0; t < panel.Count(); ++t) {
            const TZoomReport& table = *panel.Items(t);
            // Brackets around the texts make an empty text visible and keep neighbouring texts
            // from running together.
            text += " table [" + table.FTitle + "] " + std::to_string(table.FMaxValue) + "\n";
            for (int c = 0; c < table.FColumns.Count(); ++c)
                text +=
                    "  column [" + table.FColumns.Items(c)->FCaption + "] [" + table.FColumns.Items(c)->FAlign + "]\n";
            for (int r = 0; r < table.FRows.Count(); ++r) {
                const TZRows& row = *table.FRows.Rows(r);
                text += "  row";
                for (int c = 0; c < row.Count(); ++c) {
                    const TZCell& cell = *row.Cells(c);
                    text +=
                        " [" + cell.FText + "] " + std::to_string(cell.FColor) + " " + std::to_string(cell.FBarCell);
                }
                text += "\n";
            }
        }
    }
    return text;
}

// What the drawing writes into the model between two messages.
void DrawOver(TZoomReportss& panels) {
    for (int i = 0; i < panels.Count(); ++i) {
        TZoomReports& panel = *panels.Items(i);
        // A parsed panel has a row height of 1 and a used height of 0, so these values betray a
        // panel that is reused without being reset.
        panel.FRowHeight = 37;
        panel.FUsedHeight = 410;
        // Adding to the maximum makes it differ from the parsed value whatever that was.
        for (int t = 0; t < panel.Count(); ++t)
            panel.Items(t)->FMaxValue += 1000.0;
    }
}

// Whatever the message before and the drawing left in the panel list, larger or smaller, whole or cut off
// by an error, the list must hold exactly what a fresh list gets from the same message.
TEST_F(ParseReportsTest, AMessageGivesWhatAFreshListGets) {
    std::string large = "DISPLAYREPORTS";
    for (int p = 0; p < 3; ++p) {
        // Title, captions and cell texts exceed the short text that common string implementations
        // keep inside the object, so reuse of their storage is exercised too.
        large += ",clRed,$00123456,clLime,clAqua,\"A title long enough for its own heap block " + std::to_string(p) +
                 "\",\"First column heading,Second,Third,Fourth\",\"left,right,center,right\"";
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Cells where row plus column divides by 3 get no bar, the others name themselves.
                // Row 0 thus has the sources -1, 1, 2, -1. The texts are no numbers, so the
                // maximum stays 0.
                large += ",\"Cell text long enough for a heap block " + std::to_string(r * 4 + c) + "\",clYellow," +
                         std::to_string((r + c) % 3 == 0 ? -1 : c);
            }
            large += ",EOREOR";
        }
        large += ",EOTEOT";
    }
    large += ",EOSEOS";
    // The large message returns between the others, so the list has to shrink and grow again in
    // panels, rows, cells and texts. The half message has no EOSEOS and so must end in an error,
    // leaving a cut-off list for the message after it.
    const std::string messages[] = {
        large,
        "DISPLAYREPORTS,0,0,0,0,T,a,l,x,0,0,EOREOR,EOTEOT,EOSEOS",
        large,
        "DISPLAYREPORTS,EOSEOS",
        large,
        "DISPLAYREPORTS,0,0,0,0,Empty,,,EOTEOT,1,2,3,4,Rows,\"a,b\",l,EOREOR,EOREOR,EOTEOT,EOSEOS",
        large,
        "DISPLAYREPORTS,0,0,0,0,A,a,l,50,0,0,EOREOR,EOTEOT,0,0,0,0,B,\"a,b\",\"l,r\",x,0,-1,y,0,one,EOREOR,EOTEOT,"
        "EOSEOS",
        large,
        "DISPLAYREPORTS,clRed,clNavy,bad,clLime,T,a,l,EOTEOT,EOSEOS",
        large.substr(0, large.size() / 2),
        "DISPLAYREPORTS,0,0,0,0,\"\",\"\"\"q\"\" x\",\"l r\",\"\",0,0,EOREOR,EOTEOT,EOSEOS",
        large,
    };
    for (const std::string& message : messages) {
        SCOPED_TRACE(message);
        // A new list for each message, while panels lives through them all.
        TZoomReportss fresh;
        const std::string expected = ParseAndDescribe(message, fresh);
        EXPECT_EQ(ParseAndDescribe(message, panels), expected);
        // Comes after the comparison, so the next message meets a list that has been drawn.
        DrawOver(panels);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro, while Clang can be asked through
// __has_feature. That query stands in a branch of its own because a compiler without it could not
// read the expression.
constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
constexpr bool kSanitizerHeap = __has_feature(address_sanitizer);
#else
constexpr bool kSanitizerHeap = false;
#endif

// Heap bytes in use.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that glibc maps directly are counted in hblkhd and not in uordblks, so both are
    // needed.
    return info.uordblks + info.hblkhd;
}

// What the list holds never outgrows the last message, also when the messages before were larger in
// every way: panels, rows, cells and texts.
TEST_F(ParseReportsTest, KeepsNoMoreThanTheLastMessageNeeds) {
    if (kSanitizerHeap)
        GTEST_SKIP() << "the sanitizer's allocator is not the one measured";
    std::string large = "DISPLAYREPORTS";
    // 40 panels of 100 rows with 4 cells make 16000 cells.
    for (int p = 0; p < 40; ++p) {
        large += ",0,0,0,0,\"" + std::string(100, 't') + "\",\"a,b,c,d\",\"l,l,l,l\"";
        for (int r = 0; r < 100; ++r)
            large += ",\"" + std::string(60, 'x') + "\",0,-1,b,0,-1,c,0,-1,d,0,-1,EOREOR";
        large += ",EOTEOT";
    }
    large += ",EOSEOS";
    const std::string small = "DISPLAYREPORTS,0,0,0,0,T,a,l,x,0,0,EOREOR,EOTEOT,EOSEOS";
    // Both token lists are built before the first measurement, so their memory is part of the
    // baseline and drops out of the differences.
    const TStringList largeTokens(large);
    const TStringList smallTokens(small);

    // Removes the fixture's panel, which would otherwise count in the baseline and be freed by the
    // first parse.
    panels.Clear();
    const std::size_t before = HeapInUse();
    std::size_t fresh = 0;
    {
        TZoomReportss list;
        ParseReports(smallTokens, list);
        // Measured while the list is alive. It is destroyed at the end of the block, so it adds
        // nothing to the later readings.
        fresh = HeapInUse() - before;
    }
    ParseReports(largeTokens, panels);
    const std::size_t afterLarge = HeapInUse() - before;
    ParseReports(smallTokens, panels);
    const std::size_t kept = HeapInUse() - before;
    // Proves that the large message really took far more memory. Without this the next check could
    // pass without showing that anything was given back.
    EXPECT_GT(afterLarge, fresh + 500000);
    // Allows 16 KiB above the fresh list, a small part of the 500000 bytes or more that the large
    // message added.
    EXPECT_LT(kept, fresh + 16384) << "after the large message: " << afterLarge;
}

// The host writes decimals with the user's decimal symbol, quoted where it is a comma: under de_DE "12,5"
// is a value, and a text with the other symbol is none.
TEST_F(ParseReportsTest, ValueCellsReadTheUserDecimalSymbol) {
    const FormatSettings user = FormatSettingsFromLocale();
    // Has to come before the parse, since value cells are converted with the settings in force at
    // that moment.
    SetFormatSettings(user);
    const char other = user.DecimalSeparator == ',' ? '.' : ',';
    // Both numbers are quoted, so a comma stays inside its token. Each is the first cell of its
    // row with source 0, hence a value cell. With a decimal comma, "12,5" is 12.5 and "99.5"
    // counts 0. If the other symbol were accepted too, the maximum would be 99.5.
    const std::string message = std::string("DISPLAYREPORTS,0,0,0,0,T,a,l,\"12") + user.DecimalSeparator +
                                "5\",0,0,EOREOR,\"99" + other + "5\",0,0,EOREOR,EOTEOT,EOSEOS";
    Parse(message);
    EXPECT_EQ(Table(0)->FMaxValue, 12.5) << message;
}

}  // namespace
}  // namespace quorvel
