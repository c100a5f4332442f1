#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QStringView>

namespace quorvel {

// What shaping makes of single characters and of neighbouring pairs in one font family and style: the
// glyph of each character, and whether a pair keeps the glyphs of its two characters (no ligature or other
// substitution). Glyph choice does not depend on the size, so one serves every size; each fact is learnt
// by shaping once, when first needed.
class TFontShaping {
  public:
    // font: the family and style, at any size.
    explicit TFontShaping(const QFont& font);

    static constexpr quint32 kNoGlyph = 0xFFFFFFFE;
    // The glyph that shaping gives the character, alone and beside others, or kNoGlyph when it substitutes it.
    quint32 Glyph(char16_t c);
    // Whether shaping draws b after a with the glyphs of the two characters.
    bool OwnGlyphs(char16_t a, char16_t b);

    // The pair adjustments that the tables of all sizes of this family and style may hold at once; beyond
    // them texts are shaped. Each font cache (one per drawing thread) has its own shaping facts per family
    // and style, so the bound holds per cache and per family and style.
    static constexpr int kMaxPairs = 1 << 16;
    // Takes room for one pair adjustment from the budget; false when it is spent.
    bool TakePair();
    // Gives room back when tables are dropped.
    void ReturnPairs(int pairs) { FPairsHeld -= pairs; }

  private:
    bool ShapedToOwnGlyphs(const QString& text);

    static constexpr quint32 kGlyphUnknown = 0xFFFFFFFF;
    QFont FFont;
    QRawFont FRawFont;
    std::array<quint32, 256> FGlyphs;
    // Per pair a * 256 + b: 0 not yet known, 1 own glyphs, 2 substituted.
    std::array<std::uint8_t, 256 * 256> FPairs{};
    int FPairsHeld = 0;
};

// Widths of Latin-1 texts in one font at one pixel size, summed from a table of single advances and a
// table of pair adjustments (width of "ab" less the widths of "a" and "b"), each term measured by the
// font metrics once, when first needed. In a font whose shaping of these characters is pair kerning
// alone this is exactly the width that shaping the whole text gives, at a fraction of its cost.
class TTextWidths {
  public:
    // Tables for the font with their own shaping facts, or null when its shaping is not known to be
    // of that kind.
    static std::unique_ptr<TTextWidths> For(const QFont& font);
    // Tables for the font sharing the shaping facts of its family and style.
    TTextWidths(const QFont& font, std::shared_ptr<TFontShaping> shaping);
    ~TTextWidths();
    TTextWidths(const TTextWidths&) = delete;
    TTextWidths& operator=(const TTextWidths&) = delete;

    // Whether the tables model the font: a family known to shape Latin-1 by pair kerning and two-letter
    // ligatures, not drawn in a substitute.
    static bool Models(const QFont& font);

    // The width of the text, or nothing when the tables cannot prove it: a character outside printable
    // Latin-1, a soft hyphen, or two neighbours that the font draws as one ligature.
    std::optional<int> Width(QStringView text);
    // The text as the glyphs and places that shaping gives it, the first glyph's origin at (0, 0) on the
    // baseline; nothing where Width gives nothing or shaping would draw other glyphs.
    std::optional<QGlyphRun> Glyphs(QStringView text);
    // The baseline's distance below the top of a line, as laid-out text places it.
    qreal Ascent() const { return FAscent; }
    // The bounds of the glyphs of the text, relative to the first glyph's origin on the baseline; nothing
    // where Glyphs gives nothing.
    std::optional<QRectF> Ink(QStringView text);

    // Whether the tables model a character at all (printable Latin-1 other than the soft hyphen).
    static bool Modelled(char16_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF && c != 0xAD); }

  private:
    int Advance(char16_t c);
    // The adjustment for b after a, or kUnmodelled.
    int Pair(char16_t a, char16_t b);
    // Measure what the two above do not know yet, and keep it.
    [[gnu::noinline]] int LearnAdvance(char16_t c);
    [[gnu::noinline]] int LearnPair(std::uint16_t pair);
    // Calls place(c, x) for each character with the pen position it is drawn at, while place returns
    // true; the pen position after the text, or nothing where the tables cannot prove it.
    template <class TPlace>
    std::optional<long long> Walk(QStringView text, TPlace&& place);

    static constexpr int kUnknown = INT32_MIN;
    static constexpr int kUnmodelled = INT32_MIN + 1;

    QFontMetrics FMetrics;
    QRawFont FRawFont;
    std::shared_ptr<TFontShaping> FShaping;
    qreal FAscent;
    std::array<int, 256> FAdvances;
    // The bounds of each character's glyph, from its origin; empty until first needed.
    std::array<QRectF, 256> FGlyphBounds;
    std::array<bool, 256> FGlyphBoundsKnown{};
    // The pair adjustments learnt so far, only those of pairs met, by pair (first character << 8 | second);
    // kPairUnmodelled marks a pair left to shaping.
    absl::flat_hash_map<std::uint16_t, std::int16_t> FPairs;
    static constexpr std::int16_t kPairUnmodelled = INT16_MIN;
};

// The width tables of a window's fonts, with one set of shaping facts per modelled family and style.
class TTextWidthSource {
  public:
    // Tables for the font, or null when they do not model it.
    std::unique_ptr<TTextWidths> TablesFor(const QFont& font);

  private:
    // Only modelled families get an entry, so this holds a handful at most.
    std::map<std::pair<QString, bool>, std::shared_ptr<TFontShaping>> FShapings;
};

}  // namespace quorvel
