/*
 * Measures and places Latin-1 text by adding up learnt advances and pair adjustments instead of
 * shaping each text. Walk moves the pen along the text, and Width, Glyphs and Ink differ in what
 * they do at each place. Missing numbers are measured on first use; TFontShaping, shared between
 * sizes, tells whether a character or pair keeps its own glyphs and limits how many pairs are
 * held. An empty optional tells the caller that the tables cannot answer for this text.
 */
#include "graphics/TextWidths.h"

#include <algorithm>

#include <QFontInfo>
#include <QTextLayout>

namespace quorvel {

namespace {

// The families whose shaping of Latin-1 text is pair kerning plus two-letter ligatures, which the tables
// model (ligatures by leaving them to shaping). Another family, or one drawn in a substitute, is always
// measured by shaping.
constexpr const char* kModelledFamilies[] = {"Tahoma"};

// Sums beyond this leave the range in which the font engine's own arithmetic is exact.
constexpr long long kMaxWidth = 1 << 24;

QString PairText(char16_t a, char16_t b) {
    const QChar characters[2] = {QChar(a), QChar(b)};
    return QString(characters, 2);
}

}  // namespace

TFontShaping::TFontShaping(const QFont& font) : FFont(font), FRawFont(QRawFont::fromFont(font)) {
    FGlyphs.fill(kGlyphUnknown);
}

// Lays the text out on one line too wide to wrap and compares the result with the font's plain
// character-to-glyph lookup. A ligature changes the glyph list, and a second run also counts as a
// substitution.
bool TFontShaping::ShapedToOwnGlyphs(const QString& text) {
    QTextLayout layout(text, FFont);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kMaxWidth);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.size() == 1 && runs.front().glyphIndexes() == FRawFont.glyphIndexesForString(text);
}

quint32 TFontShaping::Glyph(char16_t c) {
    quint32& glyph = FGlyphs[c];
    // The refusal kNoGlyph is stored too, so a substituted character is shaped only once. c
    // indexes a table of 256 and must be below that.
    if (glyph == kGlyphUnknown) {
        const QString text{QChar(c)};
        const QList<quint32> indexes = FRawFont.glyphIndexesForString(text);
        glyph = indexes.size() == 1 && ShapedToOwnGlyphs(text) ? indexes.front() : kNoGlyph;
    }
    return glyph;
}

bool TFontShaping::OwnGlyphs(char16_t a, char16_t b) {
    std::uint8_t& known = FPairs[static_cast<std::size_t>(a) * 256 + b];
    if (known == 0)
        known = ShapedToOwnGlyphs(PairText(a, b)) ? 1 : 2;
    return known == 1;
}

bool TFontShaping::TakePair() {
    if (FPairsHeld >= kMaxPairs)
        return false;
    ++FPairsHeld;
    return true;
}

bool TTextWidths::Models(const QFont& font) {
    // Both names must match: a font asked for as Tahoma but resolved to another family is refused,
    // and so is another name that resolves to Tahoma.
    const QString resolved = QFontInfo(font).family();
    for (const char* family : kModelledFamilies) {
        if (resolved.compare(QLatin1String(family), Qt::CaseInsensitive) == 0 &&
            font.family().compare(QLatin1String(family), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::unique_ptr<TTextWidths> TTextWidths::For(const QFont& font) {
    if (!Models(font))
        return nullptr;
    return std::make_unique<TTextWidths>(font, std::make_shared<TFontShaping>(font));
}

TTextWidths::TTextWidths(const QFont& font, std::shared_ptr<TFontShaping> shaping)
    : FMetrics(font),
      FRawFont(QRawFont::fromFont(font)),
      FShaping(std::move(shaping)),
      FAscent(QFontMetricsF(font).ascent()) {
    FAdvances.fill(kUnknown);
}

TTextWidths::~TTextWidths() {
    // Each successful TakePair is followed by one new entry in FPairs, so the map's size is what
    // this table owes the budget.
    FShaping->ReturnPairs(static_cast<int>(FPairs.size()));
}

int TTextWidths::LearnAdvance(char16_t c) {
    return FAdvances[c] = FMetrics.horizontalAdvance(QString(QChar(c)));
}

inline int TTextWidths::Advance(char16_t c) {
    const int advance = FAdvances[c];
    return advance != kUnknown ? advance : LearnAdvance(c);
}

int TTextWidths::LearnPair(std::uint16_t pair) {
    // With the budget spent nothing is stored, so the pair is tried again later, when dropped
    // tables may have returned room.
    if (!FShaping->TakePair())
        return kUnmodelled;
    const auto a = static_cast<char16_t>(pair >> 8);
    const auto b = static_cast<char16_t>(pair & 0xFF);
    std::int16_t adjustment = kPairUnmodelled;
    if (FShaping->OwnGlyphs(a, b)) {
        const int measured = FMetrics.horizontalAdvance(PairText(a, b)) - Advance(a) - Advance(b);
        // INT16_MIN itself marks an unmodelled pair, so an adjustment must lie above it; one out
        // of range is stored as unmodelled.
        if (measured > kPairUnmodelled && measured <= INT16_MAX)
            adjustment = static_cast<std::int16_t>(measured);
    }
    FPairs.emplace(pair, adjustment);
    return adjustment == kPairUnmodelled ? kUnmodelled : adjustment;
}

inline int TTextWidths::Pair(char16_t a, char16_t b) {
    const auto pair = static_cast<std::uint16_t>(a << 8 | b);
    const auto found = FPairs.find(pair);
    if (found == FPairs.end())
        return LearnPair(pair);
    return found->second == kPairUnmodelled ? kUnmodelled : found->second;
}

template <class TPlace>
std::optional<long long> TTextWidths::Walk(QStringView text, TPlace&& place) {
    long long x = 0;
    char16_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // This test must come before Pair and Advance, whose tables hold only codes below 256.
        if (!Modelled(c))
            return std::nullopt;
        if (i > 0) {
            const int pair = Pair(previous, c);
            if (pair == kUnmodelled)
                return std::nullopt;
            // The adjustment moves the pen before the character is placed, its advance after. With
            // advances of 7 and 7 and an adjustment of -1, the characters stand at 0 and 6 and the
            // width is 13.
            x += pair;
        }
        if (x > kMaxWidth || x < -kMaxWidth || !place(c, x))
            return std::nullopt;
        x += Advance(c);
        previous = c;
    }
    // The check in the loop ran before the last advance was added, so the total is tested again;
    // Width relies on this for its cast to int.
    if (x > kMaxWidth || x < -kMaxWidth)
        return std::nullopt;
    return x;
}

std::optional<int> TTextWidths::Width(QStringView text) {
    const std::optional<long long> width = Walk(text, [](char16_t, long long) { return true; });
    if (!width)
        return std::nullopt;
    return static_cast<int>(*width);
}

std::optional<QGlyphRun> TTextWidths::Glyphs(QStringView text) {
    QList<quint32> glyphs;
    QList<QPointF> places;
    glyphs.reserve(text.size());
    places.reserve(text.size());
    const auto place = [&](char16_t c, long long x) {
        const quint32 glyph = FShaping->Glyph(c);
        if (glyph == TFontShaping::kNoGlyph)
            return false;
        glyphs.push_back(glyph);
        places.push_back(QPointF(static_cast<qreal>(x), 0.0));
        return true;
    };
    // Walk may fail after some characters were placed, so the lists filled so far are dropped.
    if (!Walk(text, place))
        return std::nullopt;
    QGlyphRun run;
    run.setRawFont(FRawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(places);
    return run;
}

std::optional<QRectF> TTextWidths::Ink(QStringView text) {
    QRectF ink;
    const auto place = [&](char16_t c, long long x) {
        const quint32 glyph = FShaping->Glyph(c);
        if (glyph == TFontShaping::kNoGlyph)
            return false;
        if (!FGlyphBoundsKnown[c]) {
            FGlyphBounds[c] = FRawFont.boundingRect(glyph);
            FGlyphBoundsKnown[c] = true;
        }
        // Characters without ink, such as the space, move the pen but add nothing to the bounds.
        if (!FGlyphBounds[c].isEmpty())
            ink |= FGlyphBounds[c].translated(static_cast<qreal>(x), 0.0);
        return true;
    };
    if (!Walk(text, place))
        return std::nullopt;
    return ink;
}

std::unique_ptr<TTextWidths> TTextWidthSource::TablesFor(const QFont& font) {
    if (!TTextWidths::Models(font))
        return nullptr;
    // The reference is to the map's own slot, so facts created below are kept for later sizes of
    // the same family and weight. The tables share ownership of them.
    std::shared_ptr<TFontShaping>& shaping = FShapings[{font.family(), font.bold()}];
    if (!shaping)
        shaping = std::make_shared<TFontShaping>(font);
    return std::make_unique<TTextWidths>(font, shaping);
}

}  // namespace quorvel
