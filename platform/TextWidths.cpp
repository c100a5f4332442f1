#include "platform/TextWidths.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QTextLayout>

namespace quorvel {

namespace {

// The families whose shaping of Latin-1 text is pair kerning plus two-letter ligatures, which the tables
// model (ligatures by leaving them to the exact path). Another family, or one drawn in a substitute, is
// always measured by shaping.
constexpr const char* kModelledFamilies[] = {"Tahoma"};

// Sums beyond this leave the range in which the font engine's own arithmetic is exact.
constexpr long long kMaxWidth = 1 << 24;

QString PairText(char16_t a, char16_t b) {
    const QChar characters[2] = {QChar(a), QChar(b)};
    return QString(characters, 2);
}

}  // namespace

std::unique_ptr<TTextWidths> TTextWidths::For(const QFont& font) {
    const QString resolved = QFontInfo(font).family();
    for (const char* family : kModelledFamilies) {
        if (resolved.compare(QLatin1String(family), Qt::CaseInsensitive) == 0 &&
            font.family().compare(QLatin1String(family), Qt::CaseInsensitive) == 0)
            return std::unique_ptr<TTextWidths>(new TTextWidths(font));
    }
    return nullptr;
}

TTextWidths::TTextWidths(const QFont& font) : FFont(font), FMetrics(font), FRawFont(QRawFont::fromFont(font)) {
    FAdvances.fill(kUnknown);
}

int TTextWidths::Advance(char16_t c) {
    int& advance = FAdvances[c];
    if (advance == kUnknown)
        advance = FMetrics.horizontalAdvance(QString(QChar(c)));
    return advance;
}

bool TTextWidths::OwnGlyphs(char16_t a, char16_t b) {
    const QString pair = PairText(a, b);
    QTextLayout layout(pair, FFont);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kMaxWidth);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.size() == 1 && runs.front().glyphIndexes() == FRawFont.glyphIndexesForString(pair);
}

int TTextWidths::Pair(char16_t a, char16_t b) {
    std::unique_ptr<TPairRow>& row = FPairs[a];
    if (!row) {
        row = std::make_unique<TPairRow>();
        row->fill(kPairUnknown);
    }
    std::int16_t& pair = (*row)[b];
    if (pair == kPairUnknown) {
        pair = kPairUnmodelled;
        if (OwnGlyphs(a, b)) {
            const int adjustment = FMetrics.horizontalAdvance(PairText(a, b)) - Advance(a) - Advance(b);
            if (adjustment > kPairUnmodelled && adjustment <= INT16_MAX)
                pair = static_cast<std::int16_t>(adjustment);
        }
    }
    return pair == kPairUnmodelled ? kUnmodelled : pair;
}

std::optional<int> TTextWidths::Width(QStringView text) {
    long long width = 0;
    char16_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!Modelled(c))
            return std::nullopt;
        width += Advance(c);
        if (i > 0) {
            const int pair = Pair(previous, c);
            if (pair == kUnmodelled)
                return std::nullopt;
            width += pair;
        }
        previous = c;
    }
    if (width > kMaxWidth || width < -kMaxWidth)
        return std::nullopt;
    return static_cast<int>(width);
}

}  // namespace quorvel
