#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QString>

#include "graphics/Canvas.h"
#include "graphics/TextWidths.h"

namespace quorvel {
namespace {

// Every Latin-1 character the tables model.
QString ModelledCharacters() {
    QString characters;
    for (char16_t c = 0; c <= 0xFF; ++c) {
        if (TTextWidths::Modelled(c))
            characters += QChar(c);
    }
    return characters;
}

// Random texts of 2 to maxLength characters drawn from an alphabet, the same on every run.
std::vector<QString> RandomTexts(std::mt19937& random, const QString& alphabet, int count, int maxLength) {
    std::uniform_int_distribution<int> length(2, maxLength);
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    std::vector<QString> texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text += alphabet.at(pick(random));
        texts.push_back(text);
    }
    return texts;
}

// What a scoreboard shows, and the texts that a pair model is most likely to get wrong: ligatures and
// their neighbours, kerned pairs, repeated characters.
std::vector<QString> ScoreboardTexts() {
    std::vector<QString> texts = {
        QStringLiteral("0123456789"),
        QStringLiteral("1,234,567"),
        QStringLiteral("-2,500  "),
        QStringLiteral("37.5%"),
        QStringLiteral("Player 417 van der Berg"),
        QStringLiteral("Riverside Rovers FC 12  "),
        QStringLiteral("Northern Counties Invitational League, Division 12 standings after round 38"),
        QStringLiteral(
            "Sch\u00F6nefeld M\u00FCller \u00C5ngstr\u00F6m \u00C6r\u00F8 Fran\u00E7ois Jos\u00E9 \u00D1u\u00F1ez"),
        QStringLiteral("office fifty fluffy affluent waffle fjord ffi ffl"),
        QStringLiteral("AVATAR LTA Tower Yacht WAVE Vo Te P. F. y. r, \"A\" 'V'"),
        QStringLiteral("... .. 1/2 3/4 TM"),
        QStringLiteral("\u00A0\u00A0nbsp\u00A0\u00A0"),
    };
    return texts;
}

// The font a canvas draws a family in at a pixel size and style.
QFont CanvasFont(const QString& family, bool bold, int pixelSize) {
    TFontCache cache;
    return TFontFace(family, bold, pixelSize, cache).Font();
}

// The fast widths against shaping the whole text, at every pixel size that fitting can reach in practice
// and a few beyond, plain and bold: one pixel of difference fails. Texts the tables refuse are counted,
// so a model that refuses everything cannot pass.
TEST(TextWidthsTest, EqualShapingOverAGeneratedCorpus) {
    const QString modelled = ModelledCharacters();
    const QString scoreboardAlphabet =
        QStringLiteral("0123456789,.%- abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPRSTVWY");
    std::mt19937 random(20261217);
    std::vector<int> sizes;
    for (int size = 1; size <= 120; ++size)
        sizes.push_back(size);
    for (const int size : {150, 200, 300, 512})
        sizes.push_back(size);

    for (const bool bold : {false, true}) {
        for (const int size : sizes) {
            const QFont font = CanvasFont(QStringLiteral("Tahoma"), bold, size);
            std::unique_ptr<TTextWidths> tables = TTextWidths::For(font);
            ASSERT_NE(tables, nullptr) << "Tahoma is modelled";
            const QFontMetrics metrics(font);

            std::vector<QString> texts = ScoreboardTexts();
            // Every Latin-1 character alone and between two letters that kern.
            for (char16_t c = 0; c <= 0xFF; ++c) {
                texts.push_back(QString(QChar(c)));
                texts.push_back(QStringLiteral("A") + QChar(c) + QStringLiteral("V"));
                texts.push_back(QStringLiteral("T") + QChar(c) + QStringLiteral("o."));
            }
            for (const QString& text : RandomTexts(random, modelled, 12, 24))
                texts.push_back(text);
            for (const QString& text : RandomTexts(random, scoreboardAlphabet, 40, 40))
                texts.push_back(text);

            int proven = 0;
            for (const QString& text : texts) {
                const std::optional<int> fast = tables->Width(text);
                if (!fast)
                    continue;
                ++proven;
                ASSERT_EQ(*fast, metrics.horizontalAdvance(text))
                    << "\"" << text.toStdString() << "\" in Tahoma " << size << " px" << (bold ? " bold" : "");
            }
            EXPECT_GT(proven, static_cast<int>(texts.size()) * 3 / 4) << size << " px" << (bold ? " bold" : "");
        }
    }
}

// What the tables leave to shaping: characters outside printable Latin-1, the soft hyphen, and the
// ligatures the font draws; and fonts whose shaping they do not model.
TEST(TextWidthsTest, RefusesWhatItCannotProve) {
    std::unique_ptr<TTextWidths> tables = TTextWidths::For(CanvasFont(QStringLiteral("Tahoma"), false, 19));
    ASSERT_NE(tables, nullptr);
    for (const QString& text : {QStringLiteral("a\u00ADb"), QStringLiteral("tab\there"), QStringLiteral("cut\u009Cat"),
                                QStringLiteral("line\nbreak"), QStringLiteral("\u0100"), QStringLiteral("\u20AC 5"),
                                QStringLiteral("office"), QStringLiteral("flat")})
        EXPECT_FALSE(tables->Width(text)) << text.toStdString();
    EXPECT_TRUE(tables->Width(QStringLiteral("Player 417 van der Berg")));

    // MS Sans Serif joins three full stops into one glyph, beyond what pairs can model.
    EXPECT_EQ(TTextWidths::For(CanvasFont(QStringLiteral("MS Sans Serif"), false, 19)), nullptr);
    EXPECT_EQ(TTextWidths::For(CanvasFont(QStringLiteral("DejaVu Sans"), false, 19)), nullptr);
}

// The pair adjustments of all sizes share one budget: once it is spent texts that need a new pair are
// left to shaping, and the room comes back when tables are dropped.
TEST(TextWidthsTest, PairsStayWithinTheirBudget) {
    const QFont font = CanvasFont(QStringLiteral("Tahoma"), false, 19);
    const QFontMetrics metrics(font);
    auto shaping = std::make_shared<TFontShaping>(font);
    TTextWidths first(font, shaping);
    ASSERT_EQ(first.Width(u"ab"), metrics.horizontalAdvance(QStringLiteral("ab")));
    int taken = 0;
    while (shaping->TakePair())
        ++taken;
    EXPECT_EQ(taken, TFontShaping::kMaxPairs - 1);
    {
        TTextWidths second(font, shaping);
        EXPECT_FALSE(second.Width(u"ab"));
        EXPECT_EQ(second.Width(u"a"), metrics.horizontalAdvance(QStringLiteral("a")));
        EXPECT_EQ(first.Width(u"ab"), metrics.horizontalAdvance(QStringLiteral("ab")));
        shaping->ReturnPairs(1);
        EXPECT_EQ(second.Width(u"ab"), metrics.horizontalAdvance(QStringLiteral("ab")));
        EXPECT_FALSE(shaping->TakePair());
    }
    EXPECT_TRUE(shaping->TakePair());
    EXPECT_FALSE(shaping->TakePair());
}

// The canvas measures through the tables where they apply and by shaping elsewhere, with equal results.
TEST(TextWidthsTest, CanvasWidthsEqualShaping) {
    QImage image(10, 10, QImage::Format_RGB32);
    TFontCache fonts;
    TCanvas canvas(image, fonts, 96);
    for (const char* name : {"Tahoma", "MS Sans Serif"}) {
        canvas.Font.Name = name;
        for (const int height : {-19, -11, 24, 7}) {
            canvas.Font.Height = height;
            const QFontMetrics metrics(canvas.Face().Font());
            for (const QString& text : ScoreboardTexts())
                EXPECT_EQ(canvas.TextWidth(text), metrics.horizontalAdvance(text)) << name << " " << height;
        }
    }
}

// Texts drawn from the tables as glyph runs leave exactly the pixels of texts laid out by shaping, at every
// pixel size up to 48 and larger ones sampled, plain and bold, on a stripe and at odd places.
TEST(TextWidthsTest, GlyphsDrawLikeShaping) {
    std::mt19937 random(4071);
    const QString alphabet =
        QStringLiteral("0123456789,.%- abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPRSTVWY\u00E9\u00F6\u00C5");
    std::vector<QString> texts = ScoreboardTexts();
    for (const QString& text : RandomTexts(random, ModelledCharacters(), 6, 16))
        texts.push_back(text);
    for (const QString& text : RandomTexts(random, alphabet, 10, 30))
        texts.push_back(text);
    std::vector<int> heights;
    for (int height = 1; height <= 48; ++height)
        heights.push_back(-height);
    for (const int height : {-56, -64, -80, -96, -120, -200, 23, 31})
        heights.push_back(height);

    TFontCache tables;
    TFontCache shaping;
    shaping.SetUseTables(false);
    QImage fast(900, 340, QImage::Format_RGB32);
    QImage exact(900, 340, QImage::Format_RGB32);
    TCanvas fastCanvas(fast, tables, 96);
    TCanvas exactCanvas(exact, shaping, 96);
    for (const bool bold : {false, true}) {
        for (const int height : heights) {
            fast.fill(Qt::white);
            exact.fill(Qt::white);
            int row = 0;
            for (TCanvas* canvas : {&fastCanvas, &exactCanvas}) {
                canvas->Font.Name = "Tahoma";
                canvas->Font.Style = bold ? TFontStyle::Bold : TFontStyle::Plain;
                canvas->Font.Height = height;
                canvas->Font.Color = clNavy;
                canvas->SetBkMode(TBkMode::Transparent);
                canvas->Brush.Color = clYellow;
                canvas->FillRect(0, 100, 900, 130);
                row = 0;
                for (const QString& text : texts) {
                    canvas->TextOut(-3 + row % 7, (row * 37) % 330 - 10, text);
                    ++row;
                }
            }
            ASSERT_TRUE(fast == exact) << "Tahoma " << height << (bold ? " bold" : "");
        }
    }
}

}  // namespace
}  // namespace quorvel
