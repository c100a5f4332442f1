/*
 * Checks how a report table is built from its heading and alignment texts, how rows and cells go
 * into it, and how the owning lists below it check indexes and destroy their elements. Panels sit
 * in a panel list, tables in a panel, columns and rows in a table, cells in a row. Adding an
 * element hands back a plain pointer to it, which the tests use to go one level deeper. Such a
 * pointer is valid as long as the list still holds the element.
 */
#include "report/ZoomReport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel {
namespace {

TEST(TZoomReport, ColumnsPairHeadingsWithAlignments) {
    using Columns = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* headings;
        const char* alignments;
        Columns expected;
    };
    // Headings and alignments pair by position until the shorter text runs out: three headings
    // with two alignments give two columns. A space outside quotes separates items just as a comma
    // does, so "Team name,Score" makes three headings, while the quoted "Team name" stays one. A
    // quoted empty alignment still counts as an item and makes a column.
    const Case cases[] = {
        {"a,b,c", "left,right", {{"a", "left"}, {"b", "right"}}},
        {"a", "left,right,centre", {{"a", "left"}}},
        {"", "left", {}},
        {"a,b", "", {}},
        {"Team name,Score", "l,c,r", {{"Team", "l"}, {"name", "c"}, {"Score", "r"}}},
        {R"("Team name",Score)", R"(left,"")", {{"Team name", "left"}, {"Score", ""}}},
    };
    for (const Case& c : cases) {
        TZoomReports panel;
        const TZoomReport* table = panel.AddReport("title", c.headings, c.alignments);
        ASSERT_EQ(panel.Count(), 1);
        EXPECT_EQ(panel.Items(0), table);
        EXPECT_EQ(table->FTitle, "title");
        EXPECT_EQ(table->FMaxValue, 0.0);
        EXPECT_EQ(table->FRows.Count(), 0);
        Columns columns;
        for (int i = 0; i < table->FColumns.Count(); ++i) {
            columns.emplace_back(table->FColumns.Items(i)->FCaption, table->FColumns.Items(i)->FAlign);
        }
        EXPECT_EQ(columns, c.expected) << "headings: " << c.headings << " alignments: " << c.alignments;
    }
}

TEST(TZoomReport, RowsAndCells) {
    TZoomReports panel;
    // Empty texts give a table without columns, yet its rows still take cells: AddCell is not held
    // to the number of columns.
    TZoomReport* table = panel.AddReport("t", "", "");
    TZRows* row = table->FRows.Add(std::make_unique<TZRows>());
    const TZCell* cell = row->AddCell("42", clRed);
    EXPECT_EQ(cell->FText, "42");
    EXPECT_EQ(cell->FColor, clRed);
    EXPECT_EQ(cell->FBarCell, -1);
    EXPECT_EQ(table->FRows.Count(), 1);
    EXPECT_EQ(table->FRows.Rows(0), row);
    EXPECT_EQ(row->Count(), 1);
    EXPECT_EQ(row->Cells(0), cell);
}

TEST(TZoomReport, NewPanelHasTheDefaultColours) {
    const TZoomReports panel;
    EXPECT_EQ(panel.FHeadFontColor, 0x00FFFFFF);
    EXPECT_EQ(panel.FHeadColor, 0x00808080);
    EXPECT_EQ(panel.FFontColor, 0x00000000);
    EXPECT_EQ(panel.FColor, 0x00FFFFFF);
    EXPECT_EQ(panel.FAltColor, 0x02FFFFE0);
    EXPECT_EQ(panel.FRowHeight, 1);
    EXPECT_EQ(panel.FUsedHeight, 0);
    EXPECT_EQ(panel.Count(), 0);
}

TEST(TZoomReport, IndexedAccessChecksTheIndex) {
    TZoomReportss panels;
    TZoomReports* panel = panels.AddPanel(std::make_unique<TZoomReports>());
    TZoomReport* table = panel->AddReport("t", "a,b", "l,r");
    TZRows* row = table->FRows.Add(std::make_unique<TZRows>());
    row->AddCell("x", clNone);
    // The message names the index asked for. Indexes start at 0, so the smallest bad one equals
    // the count: 1 for the single cell, row and table, 2 for the two columns.
    EXPECT_THROW_MSG(row->Cells(1), EListError, "List index out of bounds (1)");
    EXPECT_THROW_MSG(row->Cells(-1), EListError, "List index out of bounds (-1)");
    EXPECT_THROW_MSG(table->FRows.Rows(1), EListError, "List index out of bounds (1)");
    EXPECT_THROW_MSG(table->FColumns.Items(2), EListError, "List index out of bounds (2)");
    EXPECT_THROW_MSG(panel->Items(1), EListError, "List index out of bounds (1)");
    EXPECT_THROW_MSG(panels.Items(-5), EListError, "List index out of bounds (-5)");
}

// Records its destruction in a shared log, so a test sees what a list destroyed and in which order.
class Tracked {
  public:
    // The log is held by reference, so it has to outlive each element that writes to it.
    Tracked(int id, std::vector<int>& log) : id_(id), log_(log) {}
    ~Tracked() { log_.push_back(id_); }

  private:
    int id_;
    std::vector<int>& log_;
};

TEST(TOwningList, DestroysItsElementsInListOrder) {
    std::vector<int> log;
    {
        TOwningList<Tracked> list;
        for (int id = 1; id <= 3; ++id)
            list.Add(std::make_unique<Tracked>(id, log));
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
        EXPECT_THROW_MSG(list.Items(0), EListError, "List index out of bounds (0)");
        // The cleared list takes new elements. These two are left for its destructor at the end of
        // the block, which appends 4 and 5 to the log.
        for (int id = 4; id <= 5; ++id)
            list.Add(std::make_unique<Tracked>(id, log));
    }
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(TOwningList, ClearingThePanelListEmptiesIt) {
    TZoomReportss panels;
    for (int i = 0; i < 3; ++i) {
        TZoomReports* panel = panels.AddPanel(std::make_unique<TZoomReports>());
        TZoomReport* table = panel->AddReport("t", "a,b", "l,r");
        table->FRows.Add(std::make_unique<TZRows>())->AddCell("x", clNone);
    }
    panels.Clear();
    EXPECT_EQ(panels.Count(), 0);
    EXPECT_THROW_MSG(panels.Items(0), EListError, "List index out of bounds (0)");
}

}  // namespace
}  // namespace quorvel
