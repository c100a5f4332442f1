#include <atomic>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"

namespace quorvel {
namespace {

// One drawing done alike on a canvas over a plain image and on one over a bitmap.
using TDrawing = std::function<void(TCanvas&)>;

TDrawing Fill(int left, int top, int right, int bottom, TColor color) {
    return [=](TCanvas& canvas) {
        canvas.Brush.Color = color;
        canvas.FillRect(left, top, right, bottom);
    };
}

TDrawing Text(int x, int y, int height, const char* text) {
    return [=](TCanvas& canvas) {
        canvas.Font.Name = "Tahoma";
        canvas.Font.Height = height;
        canvas.Font.Color = clNavy;
        canvas.Brush.Color = clYellow;
        canvas.TextOut(x, y, QString::fromUtf8(text));
    };
}

TDrawing Line(int x0, int y0, int x1, int y1, int width, TColor color) {
    return [=](TCanvas& canvas) {
        canvas.Pen.Width = width;
        canvas.Pen.Color = color;
        canvas.MoveTo(x0, y0);
        canvas.LineTo(x1, y1);
    };
}

// The panel frame: 3 pixels along each edge.
TDrawing Frame(int w, int h) {
    return [=](TCanvas& canvas) {
        canvas.Pen.Width = 3;
        canvas.Pen.Color = clWhite;
        canvas.MoveTo(1, h - 2);
        canvas.LineTo(1, 1);
        canvas.LineTo(w - 2, 1);
        canvas.Pen.Color = clGray;
        canvas.LineTo(w - 2, h - 2);
        canvas.LineTo(1, h - 2);
    };
}

// Draws the same on a plain image and on a bitmap of its size, each run on a canvas of its own.
struct TPair {
    TPair(int width, int height) : Image(width, height, QImage::Format_RGB32) {
        Image.fill(Qt::black);
        Bitmap.SetSize(width, height);
    }
    void Draw(const std::vector<TDrawing>& drawings) {
        TCanvas onImage(Image, Fonts, 96);
        TCanvas onBitmap(Bitmap, Fonts, 96);
        for (const TDrawing& drawing : drawings) {
            drawing(onImage);
            drawing(onBitmap);
        }
    }
    QImage Image;
    TBitmap Bitmap;
    TFontCache Fonts;
};

// Every part of the bitmap painted at an offset onto a field equals the same part of the image.
void ExpectPaintsAsTheImage(const TBitmap& bitmap, const QImage& image, const std::string& what) {
    const int w = image.width();
    const int h = image.height();
    for (const QRect& part : {QRect(0, 0, w, h), QRect(2, 1, w - 5, 4), QRect(1, h / 2 - 3, w / 2, 9),
                              QRect(3, h - 5, w, 10), QRect(-4, -4, w + 8, h + 8), QRect(0, h / 3, w, h / 3)}) {
        QImage painted(w + 20, h + 20, QImage::Format_RGB32);
        QImage expected = painted.copy();
        painted.fill(Qt::magenta);
        expected.fill(Qt::magenta);
        {
            QPainter painter(&painted);
            bitmap.Paint(painter, QPoint(7, 11), part);
            QPainter reference(&expected);
            const QRect inside = part & image.rect();
            // An empty source would draw the whole image.
            if (!inside.isEmpty())
                reference.drawImage(QPoint(7, 11) + inside.topLeft(), image, inside);
        }
        EXPECT_EQ(painted, expected) << what << ", part " << part.x() << "," << part.y() << " " << part.width() << "x"
                                     << part.height();
    }
}

TEST(BitmapTest, DrawsReadsAndPaintsTheSamePixelsAsAPlainImage) {
    const int w = 90;
    const int h = 160;
    const struct {
        const char* Name;
        std::vector<TDrawing> Drawings;
    } cases[] = {
        {"one fill", {Fill(0, 0, w, h, clTeal)}},
        {"nothing but the new size", {}},
        {"tables at the top and a frame",
         {Fill(0, 0, w, h, clTeal), Fill(3, 3, w - 3, h - 3, clTeal), Fill(3, 3, w - 3, 30, clMaroon),
          Text(5, 6, -11, "Heat 1"), Fill(3, 30, w - 3, 40, clSilver), Text(4, 30, -9, "Wolves 1,234"),
          Fill(3, 40, 40, 50, clRed), Frame(w, h)}},
        {"text near the bottom", {Fill(0, 0, w, h, clWhite), Text(10, h - 14, -13, "AVA g\u00E9"), Frame(w, h)}},
        {"a fill down the middle rows only", {Fill(0, 0, w, h, clWhite), Fill(10, 50, 20, 120, clBlue)}},
        {"a fill over the whole run, part of the width", {Fill(0, 0, w, h, clWhite), Fill(30, 0, 40, h, clLime)}},
        {"a fill of the run's own colour", {Fill(0, 0, w, h, clWhite), Fill(5, 20, 80, 150, clWhite)}},
        {"a slanting line from top to bottom", {Fill(0, 0, w, h, clWhite), Line(2, 2, w - 4, h - 3, 3, clBlack)}},
        {"a head and a foot joined by a line",
         {Fill(0, 0, w, h, clWhite), Text(3, 3, -11, "top"), Frame(w, h), Line(5, 20, 60, h - 10, 1, clRed)}},
        {"fills outside", {Fill(-50, -50, w + 50, 2, clRed), Fill(-5, h - 1, w + 5, h + 90, clBlue)}},
        {"a whole fill after drawing", {Text(3, 3, -11, "top"), Frame(w, h), Fill(0, 0, w, h, clOlive)}},
    };
    for (const auto& c : cases) {
        TPair pair(w, h);
        pair.Draw(c.Drawings);
        EXPECT_EQ(pair.Bitmap.ToImage(), pair.Image) << c.Name;
        ExpectPaintsAsTheImage(pair.Bitmap, pair.Image, c.Name);
        for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(45, 80), QPoint(4, 31), QPoint(2, h - 2)})
            EXPECT_EQ(pair.Bitmap.Pixel(p.x(), p.y()), pair.Image.pixel(p))
                << c.Name << " at " << p.x() << "," << p.y();
    }
}

TEST(BitmapTest, GlyphsFarBelowTheirLineAreKept) {
    // A letter under a stack of marks below it: the marks come from a fallback font and reach several lines
    // below the text's box, into rows that a bitmap holds only once it knows they are drawn on.
    const int w = 60;
    const int h = 400;
    QString stacked = QStringLiteral("x");
    for (int i = 0; i < 24; ++i)
        stacked += QChar(0x0323);
    TPair pair(w, h);
    pair.Draw({Fill(0, 0, w, h, clWhite), [&](TCanvas& canvas) {
                   canvas.Font.Name = "Tahoma";
                   canvas.Font.Height = -11;
                   canvas.Font.Color = clBlack;
                   canvas.SetBkMode(TBkMode::Transparent);
                   canvas.TextOut(10, 10, stacked);
               }});
    // The case is what it claims: ink more than a line below the text's box.
    int lowest = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (pair.Image.pixel(x, y) != qRgb(255, 255, 255))
                lowest = y;
        }
    }
    TFontCache fonts;
    const int lineHeight = fonts.Face("Tahoma", false, -11).LineHeight();
    ASSERT_GT(lowest, 10 + 2 * lineHeight);
    EXPECT_EQ(pair.Bitmap.ToImage(), pair.Image);
}

// Random runs of drawing, each drawn again over what the run before left, on bitmaps of a few shapes.
TEST(BitmapTest, RandomDrawingGivesThePlainImagesPixels) {
    std::mt19937 random(20261217);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const TColor colours[] = {clWhite, clBlack, clRed, clTeal, clNavy};
    const char* texts[] = {"1,234", "Wolves", "\u00C5ngstr\u00F6m g", "AV"};
    for (const QSize size : {QSize(60, 200), QSize(33, 7), QSize(120, 64), QSize(5, 300)}) {
        TPair pair(size.width(), size.height());
        const int w = size.width();
        const int h = size.height();
        for (int run = 0; run < 40; ++run) {
            std::vector<TDrawing> drawings;
            if (pick(0, 2) == 0)
                drawings.push_back(Fill(0, 0, w, h, colours[pick(0, 4)]));
            for (int n = pick(1, 6); n > 0; --n) {
                switch (pick(0, 3)) {
                    case 0:
                        drawings.push_back(
                            Fill(pick(-5, w), pick(-5, h), pick(0, w + 5), pick(0, h + 5), colours[pick(0, 4)]));
                        break;
                    case 1:
                        drawings.push_back(Text(pick(-10, w), pick(-10, h), -pick(5, 20), texts[pick(0, 3)]));
                        break;
                    case 2:
                        drawings.push_back(
                            Line(pick(0, w), pick(0, h), pick(0, w), pick(0, h), pick(1, 4), colours[pick(0, 4)]));
                        break;
                    default:
                        drawings.push_back(Frame(w, h));
                        break;
                }
            }
            pair.Draw(drawings);
            ASSERT_EQ(pair.Bitmap.ToImage(), pair.Image) << w << "x" << h << ", run " << run;
            ASSERT_LE(pair.Bitmap.HeadRows() + pair.Bitmap.FootRows(), h);
        }
        ExpectPaintsAsTheImage(pair.Bitmap, pair.Image, std::to_string(w) + "x" + std::to_string(h));
    }
}

// A tall panel with tables at its top and a frame holds the rows of the tables and of the bottom edge.
TEST(BitmapTest, HoldsOnlyTheRowsDrawnOn) {
    const int w = 420;
    const int h = 1000;
    TPair pair(w, h);
    const std::vector<TDrawing> panel = {Fill(0, 0, w, h, clTeal), Fill(3, 3, w - 3, h - 3, clTeal),
                                         Fill(3, 3, w - 3, 200, clMaroon), Text(10, 180, -13, "Wolves"), Frame(w, h)};
    pair.Draw(panel);
    pair.Bitmap.Trim();
    EXPECT_EQ(pair.Bitmap.ToImage(), pair.Image);
    EXPECT_GE(pair.Bitmap.HeadRows(), 180 + 13);
    EXPECT_LE(pair.Bitmap.HeadRows(), 200 + 2 * 16);
    EXPECT_EQ(pair.Bitmap.FootRows(), 3);
    EXPECT_LT(pair.Bitmap.HeldBytes(), std::size_t(w) * 4 * 400);

    // Drawn again alike, as a panel is for every message, it holds the same rows in the same memory.
    const std::size_t held = pair.Bitmap.HeldBytes();
    const int head = pair.Bitmap.HeadRows();
    pair.Draw(panel);
    pair.Bitmap.Trim();
    EXPECT_EQ(pair.Bitmap.HeadRows(), head);
    EXPECT_EQ(pair.Bitmap.HeldBytes(), held);
    EXPECT_EQ(pair.Bitmap.ToImage(), pair.Image);

    // Filled whole, it is one row again and gives back the memory of the rows.
    pair.Draw({Fill(0, 0, w, h, clRed)});
    pair.Bitmap.Trim();
    EXPECT_EQ(pair.Bitmap.HeadRows(), 0);
    EXPECT_EQ(pair.Bitmap.FootRows(), 0);
    EXPECT_LT(pair.Bitmap.HeldBytes(), held / 4);
    EXPECT_EQ(pair.Bitmap.ToImage(), pair.Image);
}

TEST(BitmapTest, KeyChangesWithEveryDrawingAndSize) {
    TBitmap one;
    TBitmap two;
    one.SetSize(20, 20);
    two.SetSize(20, 20);
    EXPECT_NE(one.Key(), two.Key());
    TFontCache fonts;
    qint64 key = one.Key();
    for (const TDrawing& drawing :
         {Fill(0, 0, 20, 20, clRed), Fill(2, 2, 5, 5, clBlue), Text(1, 1, -9, "x"), Line(0, 0, 19, 19, 1, clBlack)}) {
        {
            TCanvas canvas(one, fonts, 96);
            drawing(canvas);
        }
        EXPECT_NE(one.Key(), key);
        key = one.Key();
    }
    one.SetSize(20, 21);
    EXPECT_NE(one.Key(), key);
}

TEST(BitmapTest, SizesWithoutAreaAreNullAndDrawNothing) {
    for (const QSize size : {QSize(0, 10), QSize(10, 0), QSize(-3, 5), QSize(5, -3)}) {
        TBitmap bitmap;
        bitmap.SetSize(size.width(), size.height());
        EXPECT_TRUE(bitmap.IsNull());
        EXPECT_EQ(bitmap.Size(), QSize(0, 0));
        EXPECT_TRUE(bitmap.ToImage().isNull());
        TFontCache fonts;
        TCanvas canvas(bitmap, fonts, 96);
        EXPECT_FALSE(canvas.CanDraw());
        canvas.FillRect(0, 0, 10, 10);
        canvas.TextOut(0, 0, QStringLiteral("x"));
        QImage field(4, 4, QImage::Format_RGB32);
        field.fill(Qt::white);
        QPainter painter(&field);
        bitmap.Paint(painter, QPoint(0, 0));
        painter.end();
        EXPECT_EQ(field.pixel(1, 1), qRgb(255, 255, 255));
    }
}

// Memory given at start comes back for the first bitmaps without a page fault each. Each case on a thread of its
// own, as a drawing thread; the first one lives on until the second is done, so that each has a heap of its own.
TEST(BitmapTest, PixelMemoryGivenAtStartServesTheFirstBitmapsWithoutPageFaults) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no freed memory for the next block";
#else
    KeepFreedPixelMemory();
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    const auto faultsDrawing = [](bool prefault) {
        if (prefault)
            PrefaultPixelMemory(std::size_t(4) * kWidth * kHeight);
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        TBitmap bitmap;
        bitmap.SetSize(kWidth, kHeight);
        QRandomGenerator random(7);
        for (int y = 0; y < kHeight; ++y)
            bitmap.Fill(QRect(0, y, kWidth, 1), random.generate() & 0xFFFFFF);
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        return after.ru_minflt - before.ru_minflt;
    };
    std::atomic<long> without = -1;
    long with = -1;
    std::promise<void> secondDone;
    std::thread first([&] {
        without = faultsDrawing(false);
        secondDone.get_future().wait();
    });
    // Started once the first has its heap.
    while (without < 0)
        std::this_thread::yield();
    std::thread([&] { with = faultsDrawing(true); }).join();
    secondDone.set_value();
    first.join();
    const long pages = 4L * kWidth * kHeight / sysconf(_SC_PAGESIZE);
    EXPECT_GT(without, pages / 2);
    EXPECT_LT(with, pages / 10);
#endif
}

}  // namespace
}  // namespace quorvel
