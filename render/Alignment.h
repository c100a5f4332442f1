#pragma once

#include <string_view>

namespace quorvel {

// Where a text goes within its cell.
enum class TPlacement { Left, Right, Centred };

// What a column's alignment word asks of the drawing.
struct TAlignment {
    TPlacement Placement = TPlacement::Centred;
    // Sized by its widest body text rather than the average, and fitted against that text.
    bool NumberColumn = false;
};

// Reads an alignment word under its two rules: only the exact word "right" makes a number column, while
// the place goes by the first letter alone, "l" left and "r" right, anything else (the empty word too)
// centred. So "Right" and "RIGHT" are centred averaged columns, and "rechts" is placed right but averaged.
constexpr TAlignment ReadAlignment(std::string_view word) {
    TAlignment result;
    result.NumberColumn = word == "right";
    if (!word.empty() && word.front() == 'l')
        result.Placement = TPlacement::Left;
    else if (!word.empty() && word.front() == 'r')
        result.Placement = TPlacement::Right;
    return result;
}

}  // namespace quorvel
