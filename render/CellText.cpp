#include "render/CellText.h"

#include <cmath>
#include <string>

#include "core/Formatting.h"
#include "graphics/DisplayText.h"
#include "render/Alignment.h"
#include "render/Arithmetic.h"
#include "report/Numbers.h"

namespace quorvel {

namespace {

// The longest rest of a text that the line split looks at, in characters.
constexpr int kMaxRest = 999;

// At most count characters from the start; a character outside the BMP counts once and is never cut.
QString LeftCharacters(const QString& text, int count) {
    qsizetype i = 0;
    for (int n = 0; n < count && i < text.size(); ++n)
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    return text.left(i);
}

const QString kTwoSpaces = QStringLiteral("  ");

}  // namespace

TCellTextLayout LayoutCellText(TCanvas& canvas, int x, int y, int cellWidth, int rowHeight, std::string_view text,
                               std::string_view align, std::string_view widest) {
    TCellTextLayout layout;

    // Large numbers, read from the text as received.
    const double value = SafeStrToFloat(text, 0.0);
    const std::string shown = std::fabs(value) > 999.9 ? FloatToStrF(value, ffNumber, 15, 0) : std::string(text);
    const QString trimmed = DisplayText(Trim(shown));
    layout.Text = trimmed;

    // Line split, measured in the font found on entry.
    QString line1 = trimmed;
    QString line2;
    const qsizetype space = trimmed.indexOf(u' ');
    if (space >= 0) {
        QString first = trimmed.left(space);
        QString rest = LeftCharacters(trimmed.mid(space + 1), kMaxRest);
        line1 = first;
        line2 = rest;
        while (canvas.TextWidth(first) < canvas.TextWidth(rest) && rest.contains(u' ')) {
            line1 = first;
            line2 = rest;
            const qsizetype next = rest.indexOf(u' ');
            first = first + u' ' + rest.left(next);
            rest = rest.mid(next + 1);
        }
        if (canvas.TextWidth(line2) > canvas.TextWidth(first)) {
            line1 = first;
            line2 = rest;
        }
    }
    layout.Line1 = line1;
    layout.Line2 = line2;

    // The one-line reference: a number column is sized by its widest text unless this one is wider.
    const TAlignment alignment = ReadAlignment(align);
    QString reference = trimmed;
    if (alignment.NumberColumn) {
        const QString widestText = DisplayText(widest);
        if (canvas.TextWidth(trimmed) <= canvas.TextWidth(widestText))
            reference = widestText;
    }

    // Fitting: one pixel at a time from the row height down.
    canvas.Font.Height = rowHeight;
    bool oneLine = true;
    const QString referenceSpaced = reference + kTwoSpaces;
    const QString line1Spaced = line1 + kTwoSpaces;
    const QString line2Spaced = line2 + kTwoSpaces;
    while (canvas.Font.Height > 1) {
        oneLine = canvas.TextWidth(referenceSpaced) <= cellWidth && canvas.TextHeight(reference) <= rowHeight;
        if (oneLine)
            break;
        const bool twoLines = canvas.TextWidth(line1Spaced) <= cellWidth &&
                              canvas.TextWidth(line2Spaced) <= cellWidth && 2 * canvas.TextHeight(line1) <= rowHeight;
        if (twoLines)
            break;
        canvas.Font.Height -= 1;
    }
    layout.OneLine = oneLine;

    const auto left = [&](const QString& piece) -> long long {
        if (alignment.Placement == TPlacement::Left)
            return x;
        if (alignment.Placement == TPlacement::Right)
            return static_cast<long long>(x) + cellWidth - canvas.TextWidth(piece + u' ');
        return x + (static_cast<long long>(cellWidth) - canvas.TextWidth(piece)) / 2;
    };
    if (oneLine) {
        const long long top = y + (static_cast<long long>(rowHeight) - canvas.TextHeight(trimmed)) / 2;
        layout.Pieces.push_back({SaturateInt(left(trimmed)), SaturateInt(top), trimmed});
    } else {
        // Line 1 ends on the middle of the row.
        const long long top = rowHeight / 2 + static_cast<long long>(y) - canvas.TextHeight(trimmed);
        layout.Pieces.push_back({SaturateInt(left(line1)), SaturateInt(top), line1});
        if (!line2.isEmpty())
            layout.Pieces.push_back({SaturateInt(left(line2)), SaturateInt(top + canvas.TextHeight(line1)), line2});
    }
    return layout;
}

void DrawCellText(TCanvas& canvas, int& x, int y, int cellWidth, int rowHeight, std::string_view text,
                  std::string_view align, std::string_view widest) {
    if (canvas.CanDraw()) {
        const TCellTextLayout layout = LayoutCellText(canvas, x, y, cellWidth, rowHeight, text, align, widest);
        canvas.SetBkMode(TBkMode::Transparent);
        for (const TCellTextLayout::TPiece& piece : layout.Pieces)
            canvas.TextOut(piece.X, piece.Y, piece.Text);
    } else {
        SafeStrToFloat(text, 0.0);
        canvas.SetBkMode(TBkMode::Transparent);
    }
    x = SaturateInt(static_cast<long long>(x) + cellWidth);
}

}  // namespace quorvel
