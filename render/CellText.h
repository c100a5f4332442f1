#pragma once

#include <string_view>
#include <vector>

#include <QString>

#include "graphics/Canvas.h"

namespace quorvel {

// How one text is fitted into a cell: the outcome of DrawCellText before it draws.
struct TCellTextLayout {
    // One text drawn at a place.
    struct TPiece {
        int X = 0;
        int Y = 0;
        QString Text;
    };
    // The text after number formatting and trimming.
    QString Text;
    // The two-line candidates (line 2 may be empty).
    QString Line1;
    QString Line2;
    bool OneLine = true;
    // What is drawn: the whole text in the one-line layout, otherwise line 1 and a non-empty line 2.
    std::vector<TPiece> Pieces;
};

// Fits a text into the cell box (x, y, cellWidth, rowHeight): large numbers get thousands separators
// and no decimals, the text is trimmed, split into two candidate lines measured in the font found on
// the canvas, and the font height is lowered from the row height one pixel at a time until the text
// fits on one line or two. Leaves the fitted height on the canvas's font. widest: for a column aligned
// exactly "right", the text of its widest body cell, the one-line reference unless the text is wider.
// Raises "Floating point overflow" for a number beyond a double, before anything changes.
TCellTextLayout LayoutCellText(TCanvas& canvas, int x, int y, int cellWidth, int rowHeight, std::string_view text,
                               std::string_view align, std::string_view widest);

// Draws a text fitted into its cell (see LayoutCellText), left, right or centred by the first letter of
// the alignment word, transparently over what is below, and advances x by the cell width. On a canvas
// that draws nothing only the number check and the advance are done, as nothing else would show.
void DrawCellText(TCanvas& canvas, int& x, int y, int cellWidth, int rowHeight, std::string_view text,
                  std::string_view align, std::string_view widest);

}  // namespace quorvel
