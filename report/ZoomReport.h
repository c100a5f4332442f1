#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Color.h"
#include "report/OwningList.h"

namespace quorvel {

// One cell of a row: its text, its own background colour and the cell that gives its bar.
class TZCell {
  public:
    TZCell(std::string text, TColor color) : FText(std::move(text)), FColor(color) {}

    std::string FText;
    TColor FColor;
    // -1: no bar; otherwise the position in the same row of the cell whose text is the bar's value.
    int FBarCell = -1;
};

// A list used at two levels: a table's row list holds rows, and each row holds cells.
// One list holds only one of the two kinds; Count counts what it holds. A row keeps its cells by
// value in one block, so a large message costs one allocation per row rather than one per cell;
// a cell pointer is therefore valid only until the next AddCell on its row.
class TZRows {
  public:
    TZRows() = default;
    TZRows(const TZRows&) = delete;
    TZRows& operator=(const TZRows&) = delete;

    // Number of rows (on a table's row list) or cells (on a row).
    int Count() const { return FRowItems.Count() + static_cast<int>(FCellItems.size()); }

    // On a table's row list: appends a row; the list owns it.
    TZRows* Add(std::unique_ptr<TZRows> row) { return FRowItems.Add(std::move(row)); }
    // On a table's row list: appends an empty row.
    TZRows* AddRow() { return Add(std::make_unique<TZRows>()); }
    // On a table's row list: the row at a position.
    TZRows* Rows(int index) const { return FRowItems.Items(index); }

    // On a row: appends a cell with the text and colour and no bar.
    TZCell* AddCell(std::string_view text, TColor color) {
        if (FCellItems.capacity() == 0)
            FCellItems.reserve(kInitialCells);
        return &FCellItems.emplace_back(std::string(text), color);
    }
    // On a row: the cell at a position.
    TZCell* Cells(int index) {
        CheckListIndex(index, static_cast<int>(FCellItems.size()));
        return &FCellItems[static_cast<std::size_t>(index)];
    }
    const TZCell* Cells(int index) const {
        CheckListIndex(index, static_cast<int>(FCellItems.size()));
        return &FCellItems[static_cast<std::size_t>(index)];
    }

  private:
    TOwningList<TZRows> FRowItems;
    // Enough for the rows of a typical table in one allocation.
    static constexpr std::size_t kInitialCells = 8;
    std::vector<TZCell> FCellItems;
};

// One column: its heading text and its alignment word, stored as received.
class TZColumn {
  public:
    TZColumn() = default;
    TZColumn(std::string caption, std::string align) : FCaption(std::move(caption)), FAlign(std::move(align)) {}

    std::string FCaption;
    std::string FAlign;
};

// The ordered columns of one table.
class TZColumns : public TOwningList<TZColumn> {
  public:
    // Appends a column with the caption and alignment word.
    TZColumn* AddColumn(std::string caption, std::string align) {
        return Add(std::make_unique<TZColumn>(std::move(caption), std::move(align)));
    }
};

// One report table: title, columns, rows of cells and the bar scale.
class TZoomReport {
  public:
    // A table without title, columns or rows.
    TZoomReport() = default;
    // Makes the columns from the comma-texts of headings and alignments, pairing tokens
    // up to the shorter list; the surplus tokens of the longer one are dropped.
    TZoomReport(std::string_view title, std::string_view headings, std::string_view alignments);

    std::string FTitle;
    TZColumns FColumns;
    TZRows FRows;
    // The value a bar as wide as its cells stands for.
    double FMaxValue = 0.0;
};

// The colours and drawn heights of a panel, with their values at creation.
struct TPanelFields {
    TColor FHeadFontColor = clWhite;
    TColor FHeadColor = clGray;
    // The stream has no token for it: body texts are always black.
    TColor FFontColor = clBlack;
    TColor FColor = clWhite;
    // A pale cyan, palette-relative.
    TColor FAltColor = 0x02FFFFE0;
    int FRowHeight = 1;
    int FUsedHeight = 0;
};

// One display panel: its tables, drawn one below the other, its colours and two drawn heights.
class TZoomReports : public TOwningList<TZoomReport>, public TPanelFields {
  public:
    // Creates a table from the three texts and appends it.
    TZoomReport* AddReport(std::string_view title, std::string_view headings, std::string_view alignments) {
        return Add(std::make_unique<TZoomReport>(title, headings, alignments));
    }
};

// The panel list: the panels of the last report message, in message order.
class TZoomReportss : public TOwningList<TZoomReports> {
  public:
    // Appends a panel; the list now owns it.
    TZoomReports* AddPanel(std::unique_ptr<TZoomReports> panel) { return Add(std::move(panel)); }
    // Appends a new panel.
    TZoomReports* AddPanel() { return Add(std::make_unique<TZoomReports>()); }
};

}  // namespace quorvel
