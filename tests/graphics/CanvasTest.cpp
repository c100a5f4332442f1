/*
 * Checks canvas drawing and measuring pixel by pixel, together with the integer scaling, font
 * heights and font cache beneath them. The fixture owns an image and a cache; a test builds a
 * canvas on them, sets its brush, pen or font, draws, and reads the result back through Inked or
 * from single pixels. A negative font height names a pixel size and a positive one a line height,
 * so tests use both signs. Tests that need more room replace Image before they build the canvas.
 */
#include <climits>
#include <utility>

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "graphics/Canvas.h"
#include "graphics/Fonts.h"

namespace quorvel {
namespace {

// QImage::pixel gives an RGB32 pixel an alpha of 0xFF, so white compares equal only with the top
// byte set.
constexpr QRgb kWhite = 0xFFFFFFFF;

// A white image and a canvas on it.
class CanvasTest : public ::testing::Test {
  protected:
    // The fill is needed because a new QImage of a given size holds undefined pixels.
    CanvasTest() : Image(40, 30, QImage::Format_RGB32) { Image.fill(kWhite); }

    // Pixels that are not white, and their bounding box.
    int Inked(QRect* box = nullptr) const {
        int count = 0;
        // Starts null. Uniting a null rectangle with a pixel gives just that pixel, so the first
        // inked one sets the box, and an image without ink yields a null box.
        QRect bounds;
        for (int y = 0; y < Image.height(); ++y) {
            for (int x = 0; x < Image.width(); ++x) {
                if (Image.pixel(x, y) != kWhite) {
                    ++count;
                    bounds |= QRect(x, y, 1, 1);
                }
            }
        }
        if (box != nullptr)
            *box = bounds;
        return count;
    }

    // Both members outlive the canvases that tests create as locals on them.
    QImage Image;
    TFontCache Fonts;
};

TEST(MulDivTest, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDiv(14, 96, 72), 19);   // 18.67
    EXPECT_EQ(MulDiv(14, 120, 72), 23);  // 23.33
    EXPECT_EQ(MulDiv(3, 108, 72), 5);    // 4.5
    EXPECT_EQ(MulDiv(-3, 108, 72), -5);
    EXPECT_EQ(MulDiv(-19, 72, 96), -14);  // -14.25
    // The product needs more than 32 bits and the result, twice INT_MAX, does not fit in an int:
    // it is held at INT_MAX instead of wrapping.
    EXPECT_EQ(MulDiv(INT_MAX, 4, 2), INT_MAX);
}

TEST(FontTest, SizeInPointsSetsTheCharacterHeight) {
    TFont font;
    const struct {
        // The height is minus the scaled size: 3 points at 108 per inch is 4.5, rounded to 5 and
        // stored as -5. A negative size turns into a positive height by the same rule.
        int Points, PixelsPerInch, Height;
    } cases[] = {{14, 96, -19}, {14, 120, -23}, {8, 96, -11}, {3, 108, -5}, {-3, 108, 5}};
    for (const auto& c : cases) {
        font.PixelsPerInch = c.PixelsPerInch;
        font.SetSize(c.Points);
        EXPECT_EQ(font.Height, c.Height) << c.Points << " at " << c.PixelsPerInch;
    }
    font.PixelsPerInch = 96;
    font.Height = -19;
    // The way back rounds too: 19 * 72 / 96 = 14.25 gives 14.
    EXPECT_EQ(font.Size(), 14);
}

TEST(FontCacheTest, HeightsSelectPixelSizes) {
    TFontCache fonts;
    EXPECT_EQ(fonts.Face("Tahoma", false, -19).PixelSize(), 19);
    // INT_MIN has no positive counterpart in an int, so the pixel size has to be limited without
    // plainly negating the height.
    EXPECT_EQ(fonts.Face("Tahoma", true, INT_MIN).PixelSize(), TFontCache::kMaxPixelSize);
    // A positive height is a line height: the largest pixel size whose line fits in it.
    for (const char* family : {"Tahoma", "DejaVu Sans Mono"}) {
        for (int height = 2; height <= 80; ++height) {
            const TFontFace& face = fonts.Face(family, true, height);
            EXPECT_LE(face.LineHeight(), height) << family << " " << height;
            // The second half of "largest": the face one pixel bigger, asked for by a negative
            // height, must already be too tall for the line. With the check above, this pins the
            // pixel size to one value.
            EXPECT_GT(fonts.Face(family, true, -(face.PixelSize() + 1)).LineHeight(), height)
                << family << " " << height;
        }
    }
    // One pixel is the smallest size, so height 1 gets it without any claim that its line fits.
    EXPECT_EQ(fonts.Face("Tahoma", false, 1).PixelSize(), 1);
}

TEST_F(CanvasTest, ZeroHeightIsTheDefaultSize) {
    TCanvas canvas(Image, Fonts, 96);
    canvas.Font.Name = "Tahoma";
    canvas.Font.Height = 0;
    EXPECT_EQ(canvas.Face().PixelSize(), 11);
    // The default of 11 pixels is applied when the face is chosen and is not written back into the
    // font.
    EXPECT_EQ(canvas.Font.Height, 0);
}

TEST_F(CanvasTest, FillRectIsHalfOpenAndIgnoresEmptyRectangles) {
    TCanvas canvas(Image, Fonts, 96);
    canvas.Brush.Color = clRed;
    canvas.FillRect(5, 3, 2, 7);  // inverted
    canvas.FillRect(2, 3, 2, 7);  // empty
    EXPECT_EQ(Inked(), 0);
    canvas.FillRect(2, 3, 5, 7);
    QRect box;
    // Right and bottom are left out: columns 2 to 4 by rows 3 to 6 make 3 * 4 = 12 pixels.
    EXPECT_EQ(Inked(&box), 12);
    EXPECT_EQ(box, QRect(QPoint(2, 3), QPoint(4, 6)));
    EXPECT_EQ(Image.pixel(2, 3), qRgb(255, 0, 0));
    canvas.Brush.Color = clBlue;
    // Here right minus left overflows an int, so the fill must cut the edges to the image before
    // it works out a size.
    canvas.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(Image.pixel(39, 29), qRgb(0, 0, 255));
}

TEST_F(CanvasTest, ColoursDrawTheirRedGreenAndBlue) {
    // The low byte is red: 0x01123456 draws red 0x56, green 0x34, blue 0x12. The order of the
    // cases matters for clNone: it expects white, which the untouched image also shows, but the
    // case before it has left the pixel E0FFFF, so a fill that did nothing is noticed.
    const struct {
        TColor Color;
        QRgb Expected;
    } cases[] = {
        {0x02FFFFE0, qRgb(0xE0, 0xFF, 0xFF)},                                    // palette-relative
        {clNone, qRgb(0xFF, 0xFF, 0xFF)},                                        // other kinds: the low 24 bits
        {0x01123456, qRgb(0x56, 0x34, 0x12)}, {clBtnFace, qRgb(212, 208, 200)},  // system colour
        {clNavy, qRgb(0, 0, 0x80)},
    };
    TCanvas canvas(Image, Fonts, 96);
    for (const auto& c : cases) {
        canvas.Brush.Color = c.Color;
        canvas.FillRect(0, 0, 1, 1);
        EXPECT_EQ(Image.pixel(0, 0), c.Expected) << std::hex << c.Color;
    }
}

TEST_F(CanvasTest, WidePenLinesAreCentredOnTheirPath) {
    TCanvas canvas(Image, Fonts, 96);
    canvas.Pen.Color = clBlack;
    canvas.Pen.Width = 3;
    canvas.MoveTo(5, 20);
    canvas.LineTo(5, 10);
    QRect box;
    // The path covers rows 10 to 20, 11 pixels. A pen of 3 adds one pixel on each side and beyond
    // each end, giving columns 4 to 6 and rows 9 to 21.
    EXPECT_EQ(Inked(&box), 3 * 13);
    EXPECT_EQ(box, QRect(QPoint(4, 9), QPoint(6, 21)));
    // A thin line leaves out its end point.
    Image.fill(kWhite);
    canvas.Pen.Width = 1;
    canvas.MoveTo(10, 2);
    canvas.LineTo(4, 2);
    // Drawn leftwards from 10, the line inks columns 10 down to 5 and leaves out column 4, so the
    // omitted end follows the direction of drawing.
    EXPECT_EQ(Inked(&box), 6);
    EXPECT_EQ(box, QRect(QPoint(5, 2), QPoint(10, 2)));
}

TEST_F(CanvasTest, TextOutDrawsWithinTheMeasuredBox) {
    Image = QImage(300, 60, QImage::Format_RGB32);
    Image.fill(kWhite);
    TCanvas canvas(Image, Fonts, 96);
    canvas.Font.Name = "Tahoma";
    canvas.Font.Height = 24;
    canvas.Font.Color = clBlack;
    // Without a background, the inked pixels are those of the glyphs alone.
    canvas.SetBkMode(TBkMode::Transparent);
    const QString text = QStringLiteral("Wolves, AV 1,234");
    const int width = canvas.TextWidth(text);
    const int height = canvas.TextHeight(text);
    EXPECT_LE(height, 24);
    canvas.TextOut(20, 10, text);
    QRect box;
    ASSERT_GT(Inked(&box), 0);
    // Glyphs may overhang the measured box by one pixel on either side: the last column inside it
    // is 20 + width - 1.
    EXPECT_GE(box.left(), 20 - 1);
    EXPECT_LE(box.right(), 20 + width);
    // A lower bound as well, so text that is cut short or squeezed together cannot pass.
    EXPECT_GT(box.width(), width * 9 / 10);
    EXPECT_GE(box.top(), 10);
    EXPECT_LT(box.bottom(), 10 + height);
}

TEST_F(CanvasTest, TextOutDrawsAsQtWithTheBaselineAtTheAscent) {
    Image = QImage(300, 60, QImage::Format_RGB32);
    QImage expected(300, 60, QImage::Format_RGB32);
    for (const int height : {-9, -19, 30}) {
        for (const TFontStyle style : {TFontStyle::Plain, TFontStyle::Bold}) {
            Image.fill(kWhite);
            expected.fill(kWhite);
            const QString text = QStringLiteral("AVA Wolves 1,234 Quiz\u00E9");
            {
                // The braces end the painter before the images are compared, and before the next
                // round fills them again.
                TCanvas canvas(Image, Fonts, 96);
                canvas.Font.Name = "Tahoma";
                canvas.Font.Height = height;
                canvas.Font.Style = style;
                canvas.Font.Color = clNavy;
                canvas.SetBkMode(TBkMode::Transparent);
                canvas.TextOut(7, 5, text);
                canvas.TextOut(7, 5, text);  // drawn again from what the first call prepared
                QPainter painter(&expected);
                // Both sides use the very same font, so a difference can only come from how the
                // text is laid out, placed or drawn.
                painter.setFont(canvas.Face().Font());
                painter.setPen(QColor(0, 0, 0x80));
                painter.drawText(QPoint(7, 5 + canvas.Face().Ascent()), text);
                // Also drawn twice, because smoothed glyph edges grow darker when painted over
                // themselves.
                painter.drawText(QPoint(7, 5 + canvas.Face().Ascent()), text);
            }
            EXPECT_EQ(Image, expected) << height;
        }
    }
}

TEST_F(CanvasTest, OpaqueTextFillsItsBoxWithTheBrush) {
    Image = QImage(100, 40, QImage::Format_RGB32);
    for (const TBkMode mode : {TBkMode::Transparent, TBkMode::Opaque}) {
        Image.fill(kWhite);
        TCanvas canvas(Image, Fonts, 96);
        canvas.Font.Name = "Tahoma";
        canvas.Brush.Color = clRed;
        canvas.SetBkMode(mode);
        canvas.TextOut(10, 5, QStringLiteral("ii"));
        // The last column and row inside the box: it starts at 10, so a width of w ends at 10 + w
        // - 1.
        const int right = 10 + canvas.TextWidth(QStringLiteral("ii")) - 1;
        const int bottom = 5 + canvas.TextHeight(QStringLiteral("ii")) - 1;
        const QRgb expected = mode == TBkMode::Opaque ? qRgb(255, 0, 0) : kWhite;
        EXPECT_EQ(Image.pixel(10, 5), expected);
        EXPECT_EQ(Image.pixel(right, bottom), expected);
        // One column further must stay white in both modes, which ties the filled box to the
        // measured width.
        EXPECT_EQ(Image.pixel(right + 1, bottom), kWhite);
    }
}

TEST_F(CanvasTest, NullImageMeasuresButDrawsNothing) {
    QImage none;
    TCanvas canvas(none, Fonts, 96);
    EXPECT_FALSE(canvas.CanDraw());
    canvas.Font.Name = "Tahoma";
    canvas.Font.Height = -19;
    EXPECT_EQ(canvas.TextWidth(QStringLiteral("Score")),
              Fonts.Face("Tahoma", false, -19).Width(QStringLiteral("Score")));
    // Rules out that the two widths above agree only because both are zero.
    EXPECT_GT(canvas.TextWidth(QStringLiteral("Score")), 0);
    canvas.FillRect(0, 0, 10, 10);
    canvas.TextOut(0, 0, QStringLiteral("Score"));
    canvas.Pen.Width = 3;
    canvas.LineTo(5, 5);
    EXPECT_TRUE(none.isNull());
}

// Over a long run of new texts the cache keeps at most its bound of widths and prepared texts, and a text
// measured or drawn again after they were forgotten comes out exactly as before.
TEST_F(CanvasTest, FontCacheStaysBoundedAndForgettingChangesNothing) {
    // Every text shaped, as texts that the width tables do not model are: those are the ones kept.
    Fonts.SetUseTables(false);
    Image = QImage(200, 30, QImage::Format_RGB32);
    const QString kept = QStringLiteral("Heat 1 Pool 1 after 90 minutes");
    // Each call builds a new canvas, so whatever is remembered between two calls lives in Fonts.
    // The picture is a deep copy, independent of later drawing on Image.
    const auto draw = [&] {
        Image.fill(kWhite);
        TCanvas canvas(Image, Fonts, 96);
        canvas.Font.Name = "Tahoma";
        canvas.Font.Height = -13;
        canvas.SetBkMode(TBkMode::Transparent);
        canvas.TextOut(3, 4, kept);
        return std::make_pair(canvas.TextWidth(kept), Image.copy());
    };
    const auto [width, picture] = draw();
    int forgotten = 0;
    // More different texts than the cache may hold widths for, so it has to drop some on the way.
    for (int n = 0; n < TFontCache::kMaxWidths + 100; ++n) {
        const QString text = QStringLiteral("Heat %1").arg(n);
        // Sizes run from 8 to 31 pixels, odd ones bold and even ones plain, since n % 24 also
        // settles n % 2. The limits below therefore hold for 24 faces together, not for one.
        TFontFace& face = Fonts.Face("Tahoma", n % 2 == 1, -(8 + n % 24));
        const int before = Fonts.WidthCount();
        face.Width(text);
        if (n < TFontCache::kMaxPrepared + 100)
            face.Prepared(text);
        // A count that falls during a call that measures a new text shows that several older
        // widths went at once; replacing one by one would leave it level.
        forgotten += Fonts.WidthCount() < before ? 1 : 0;
        ASSERT_LE(Fonts.WidthCount(), TFontCache::kMaxWidths);
        ASSERT_LE(Fonts.PreparedCount(), TFontCache::kMaxPrepared);
    }
    EXPECT_GE(forgotten, 1);
    const auto [widthAgain, pictureAgain] = draw();
    EXPECT_EQ(widthAgain, width);
    EXPECT_EQ(pictureAgain, picture);
}

}  // namespace
}  // namespace quorvel
