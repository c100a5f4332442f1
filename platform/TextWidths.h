#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <QFont>
#include <QFontMetrics>
#include <QRawFont>
#include <QStringView>

namespace quorvel {

// Widths of Latin-1 texts in one font at one pixel size, summed from a table of single advances and a
// table of pair adjustments (width of "ab" less the widths of "a" and "b"), each term measured by the
// font metrics once, when first needed. In a font whose shaping of these characters is pair kerning
// alone this is exactly the width that shaping the whole text gives, at a fraction of its cost.
class TTextWidths {
  public:
    // Tables for the font, or null when its shaping is not known to be of that kind.
    static std::unique_ptr<TTextWidths> For(const QFont& font);

    // The width of the text, or nothing when the tables cannot prove it: a character outside printable
    // Latin-1, a soft hyphen, or two neighbours that the font draws as one ligature.
    std::optional<int> Width(QStringView text);

    // Whether the tables model a character at all (printable Latin-1 other than the soft hyphen).
    static bool Modelled(char16_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF && c != 0xAD); }

  private:
    explicit TTextWidths(const QFont& font);
    int Advance(char16_t c);
    // The adjustment for b after a, or kUnmodelled.
    int Pair(char16_t a, char16_t b);
    // Whether the font draws the pair with its own two glyphs (no ligature or other substitution).
    bool OwnGlyphs(char16_t a, char16_t b);

    static constexpr int kUnknown = INT32_MIN;
    static constexpr std::int16_t kPairUnknown = INT16_MIN;
    static constexpr std::int16_t kPairUnmodelled = INT16_MIN + 1;
    static constexpr int kUnmodelled = INT32_MIN + 1;
    using TPairRow = std::array<std::int16_t, 256>;

    QFont FFont;
    QFontMetrics FMetrics;
    QRawFont FRawFont;
    std::array<int, 256> FAdvances;
    // One row per first character, made when first used: at most 256 rows of 512 bytes.
    std::array<std::unique_ptr<TPairRow>, 256> FPairs;
};

}  // namespace quorvel
