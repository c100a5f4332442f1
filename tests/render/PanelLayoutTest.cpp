#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "bench/MaximalReport.h"
#include "render/ImageHost.h"
#include "render/PanelLayout.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace quorvel {
namespace {

// Image place and Draw rectangle of one panel, as a comparable row.
struct TPlaceRow {
    int Left, Top, Width, Height, DrawRight, DrawBottom;
    bool operator==(const TPlaceRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TPlaceRow& p) {
    return out << "(" << p.Left << ", " << p.Top << ", " << p.Width << ", " << p.Height << "; draw right "
               << p.DrawRight << ", bottom " << p.DrawBottom << ")";
}

std::vector<TPlaceRow> Rows(const std::vector<TPanelPlace>& places) {
    std::vector<TPlaceRow> rows;
    for (const TPanelPlace& p : places) {
        EXPECT_EQ(p.DrawLeft, 3);
        EXPECT_EQ(p.DrawTop, 3);
        rows.push_back({p.Left, p.Top, p.Width, p.Height, p.DrawRight, p.DrawBottom});
    }
    return rows;
}

TEST(PanelRowCountTest, AutomaticFromThePanelCount) {
    const int expected[] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4, 4, 3, 4, 4};
    for (int n = 0; n < 15; ++n)
        EXPECT_EQ(PanelRowCount(0, n), expected[n]) << n;
    EXPECT_EQ(PanelRowCount(0, 40), 4);
    EXPECT_EQ(PanelRowCount(5, 12), 5);
    // A negative count, only possible in a hand-edited store, is automatic.
    EXPECT_EQ(PanelRowCount(-2, 12), 3);
}

TEST(PlacePanelsTest, WorkedExampleBothPasses) {
    // 1024 x 768, four panels: R = 2, C = 2, P = 307, G = 134.
    EXPECT_EQ(Rows(PlacePanels(1024, 768, 4, 0, 748)), (std::vector<TPlaceRow>{{10, 10, 472, 748, 469, 64},
                                                                               {522, 43, 472, 715, 469, 64},
                                                                               {30, 77, 472, 681, 469, 678},
                                                                               {542, 110, 472, 648, 469, 645}}));
    // The second pass, with a smallest used height of 61: P = 61, G = 626.
    EXPECT_EQ(Rows(PlacePanels(1024, 768, 4, 0, 61)), (std::vector<TPlaceRow>{{10, 10, 472, 748, 469, 310},
                                                                              {522, 166, 472, 592, 469, 310},
                                                                              {30, 323, 472, 435, 469, 432},
                                                                              {542, 479, 472, 279, 469, 276}}));
}

TEST(PlacePanelsTest, EdgeCasesOfTheCascade) {
    const struct {
        const char* Name;
        int Count, Rows;
        bool OneMoreThanARow;
        std::vector<TPlaceRow> Expected;
    } cases[] = {
        {"none", 0, 0, false, {}},
        {"one", 1, 0, false, {{10, 10, 1004, 748, 1001, 745}}},
        {"two in one row", 2, 0, false, {{10, 10, 492, 748, 489, 745}, {522, 77, 492, 681, 489, 678}}},
        // N = C + 1: the tops halve the window height, whatever P is.
        {"two in two rows", 2, 2, true, {{10, 10, 984, 748, 981, 371}, {30, 384, 984, 374, 981, 371}}},
        {"three",
         3,
         0,
         true,
         {{10, 10, 472, 748, 469, 371}, {522, 197, 472, 561, 469, 558}, {30, 384, 472, 374, 469, 371}}},
        // More rows than panels: one panel per row, each 20 pixels further right.
        {"rows beyond panels",
         3,
         5,
         false,
         {{10, 10, 924, 748, 921, 43}, {30, 56, 924, 702, 921, 43}, {50, 102, 924, 656, 921, 653}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rows(PlacePanels(1024, 768, c.Count, c.Rows, 748)), c.Expected) << c.Name;
        if (c.OneMoreThanARow) {
            EXPECT_EQ(Rows(PlacePanels(1024, 768, c.Count, c.Rows, 40)), c.Expected) << c.Name;
        }
    }
}

TEST(PlacePanelsTest, GridsOfElevenTwelveAndThirteen) {
    const struct { int Count, PerRow; } cases[] = {{11, 3}, {12, 4}, {13, 4}};
    for (const auto& c : cases) {
        const std::vector<TPanelPlace> places = PlacePanels(1920, 1080, c.Count, 0, 1060);
        const int rows = PanelRowCount(0, c.Count);
        EXPECT_EQ((c.Count + rows - 1) / rows, c.PerRow);
        for (int i = 0; i < c.Count; ++i) {
            const int row = i / c.PerRow;
            const int column = i % c.PerRow;
            EXPECT_EQ(places[i].Left, 1920 * column / c.PerRow + row * 20 + 10) << c.Count << " #" << i;
            EXPECT_EQ(places[i].Width, 1920 / c.PerRow - rows * 20) << c.Count;
        }
        // Panels of the last row draw their whole height.
        EXPECT_EQ(places.back().DrawBottom, places.back().Height - 3) << c.Count;
    }
}

TEST(PlacePanelsTest, ProductsBeyond32BitsAreComputedIn64AndSaturated) {
    // G x i overflows 32 bits for the later panels.
    std::vector<TPanelPlace> places = PlacePanels(INT_MAX, INT_MAX, 40, 60, INT_MAX);
    EXPECT_EQ(places[39].Left, 790);
    EXPECT_EQ(places[39].Top, 418759318);
    EXPECT_EQ(places[39].Height, 1728724319);
    EXPECT_EQ(places[39].Width, 2147482447);
    // P x R overflows; G saturates.
    places = PlacePanels(INT_MAX, INT_MAX, 40, 60, INT_MIN);
    EXPECT_EQ(places[39].Top, 2093796565);
    EXPECT_EQ(places[39].Height, 53687072);
    // R x 20 overflows: the width saturates, and so does the Draw rectangle.
    places = PlacePanels(1024, 768, 3, INT_MAX, 748);
    EXPECT_EQ(Rows(places), (std::vector<TPlaceRow>{{10, 10, INT_MIN, 748, INT_MIN, 246},
                                                    {30, 259, INT_MIN, 499, INT_MIN, 246},
                                                    {50, 508, INT_MIN, 250, INT_MIN, 247}}));
    EXPECT_EQ(Rows(PlacePanels(1024, 768, 4, -7, 748)), Rows(PlacePanels(1024, 768, 4, 0, 748)));
}

// A report message of count panels, each with a one-column table of the given rows.
std::string Message(int count, int rows = 3) {
    std::string message = "DISPLAYREPORTS";
    for (int p = 0; p < count; ++p) {
        message += ",clWhite,clNavy,clWhite,$02FFFFE0,\"Team " + std::to_string(p) + "\",Player,left";
        for (int r = 0; r < rows; ++r)
            message += ",P" + std::to_string(r) + ",clNone,-1,EOREOR";
        message += ",EOTEOT";
    }
    return message + ",EOSEOS";
}

void Parse(TImageHost& host, const std::string& message) {
    ParseReports(TStringList(message), host.Panels());
}

TEST(LayoutPanelsTest, PlacesDrawsAndHidesEveryImage) {
    TImageHost host(1024, 768);
    Parse(host, Message(4));
    const int used = LayoutPanels(host, 0, 748);
    ASSERT_EQ(host.PanelImageCount(), 4);
    const std::vector<TPanelPlace> places = PlacePanels(1024, 768, 4, 0, 748);
    int smallest = INT_MAX;
    for (int i = 0; i < 4; ++i) {
        const TPanelImage& image = host.PanelImage(i);
        EXPECT_FALSE(image.Visible);
        EXPECT_EQ(QRect(image.Left, image.Top, image.Width, image.Height),
                  QRect(places[i].Left, places[i].Top, places[i].Width, places[i].Height));
        EXPECT_EQ(image.Bitmap.Size(), QSize(image.Width, image.Height));
        smallest = std::min(smallest, host.Panels().Items(i)->FUsedHeight);
    }
    EXPECT_EQ(used, smallest);
    // The panel of the upper row draws into the strip above the panel below it.
    EXPECT_LE(host.Panels().Items(0)->FUsedHeight, places[0].DrawBottom);
    EXPECT_GT(host.Panels().Items(2)->FUsedHeight, places[0].DrawBottom);
}

// The largest report on a full-HD window: each bitmap holds the rows that its tables and frame are drawn on,
// not the whole height down to the window's bottom that every panel reaches.
TEST(LayoutPanelsTest, BitmapsHoldTheRowsDrawnOnRatherThanTheWholeHeight) {
    TImageHost host(1920, 1080);
    host.ShowMessage(bench::MaximalReport(), 0);
    ASSERT_EQ(host.PanelImageCount(), 12);
    std::size_t held = 0;
    std::size_t whole = 0;
    for (int i = 0; i < 12; ++i) {
        const TPanelImage& image = host.PanelImage(i);
        const TZoomReports& panel = *host.Panels().Items(i);
        whole += std::size_t(image.Width) * image.Height * 4;
        held += image.Bitmap.HeldBytes();
        // The tables' rows down to the used height, a line below it, and the 3 rows of the frame's bottom edge.
        EXPECT_GE(image.Bitmap.HeadRows(), panel.FUsedHeight) << i;
        EXPECT_LE(image.Bitmap.HeadRows(), panel.FUsedHeight + 2 * panel.FRowHeight + 4) << i;
        EXPECT_EQ(image.Bitmap.FootRows(), 3) << i;
    }
    EXPECT_LT(held, whole / 2);
    // Shown again with new numbers, the bitmaps keep their memory.
    host.ShowMessage(bench::MaximalReport(1), 0);
    std::size_t again = 0;
    for (int i = 0; i < 12; ++i)
        again += host.PanelImage(i).Bitmap.HeldBytes();
    EXPECT_LE(again, held + held / 16);
}

TEST(LayoutPanelsTest, FrameIsARaisedBevelOnePixelInside) {
    TImageHost host(1024, 768);
    Parse(host, Message(4));
    LayoutPanels(host, 0, 748);
    const QImage bitmap = host.PanelImage(0).Bitmap.ToImage();
    ASSERT_EQ(bitmap.size(), QSize(472, 748));
    const QRgb light = qRgb(0xE0, 0xFF, 0xFF);  // $02FFFFE0
    const QRgb dark = qRgb(0, 0, 0x80);         // clNavy
    const QRgb inside = qRgb(0xFF, 0xFF, 0xFF);
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(bitmap.pixel(d, 400), light) << d;
        EXPECT_EQ(bitmap.pixel(200, d), light) << d;
        EXPECT_EQ(bitmap.pixel(469 + d, 400), dark) << d;
        EXPECT_EQ(bitmap.pixel(200, 745 + d), dark) << d;
    }
    EXPECT_EQ(bitmap.pixel(3, 740), inside);
    EXPECT_EQ(bitmap.pixel(468, 740), inside);
    EXPECT_EQ(bitmap.pixel(200, 744), inside);
    // Corners: the dark edges are drawn last.
    EXPECT_EQ(bitmap.pixel(0, 0), light);
    EXPECT_EQ(bitmap.pixel(471, 0), dark);
    EXPECT_EQ(bitmap.pixel(0, 747), dark);
}

TEST(LayoutPanelsTest, ImagesAreMadeOnceAndOnlyGrow) {
    TImageHost host(1024, 768);
    Parse(host, Message(4));
    LayoutPanels(host, 0, 748);
    const QImage third = host.PanelImage(2).Bitmap.ToImage();
    TPanelImage* first = &host.PanelImage(0);

    Parse(host, Message(2));
    LayoutPanels(host, 0, 748);
    EXPECT_EQ(host.PanelImageCount(), 4);
    EXPECT_EQ(&host.PanelImage(0), first);
    EXPECT_FALSE(host.PanelImage(2).Visible);
    EXPECT_EQ(host.PanelImage(2).Bitmap.ToImage(), third);  // surplus images keep their old bitmaps

    Parse(host, Message(6));
    RefreshPanels(host, 0);
    EXPECT_EQ(host.PanelImageCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(host.PanelImage(i).Visible) << i;

    Parse(host, Message(0));
    EXPECT_EQ(LayoutPanels(host, 0, 748), INT_MAX);
    EXPECT_EQ(LayoutPanels(host, 0, INT_MAX), INT_MAX);
    EXPECT_EQ(host.PanelImageCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(host.PanelImage(i).Visible) << i;
}

TEST(LayoutPanelsTest, RefreshLeavesWhatTwoDrawingPassesLeave) {
    // The refresh draws no pixel in its first pass; the images and the model end as after two full passes.
    for (const int rows : {0, 2}) {
        TImageHost refreshed(1280, 720);
        TImageHost twice(1280, 720);
        Parse(refreshed, Message(7, 12));
        Parse(twice, Message(7, 12));
        RefreshPanels(refreshed, rows);
        const int used = LayoutPanels(twice, rows, 700);
        LayoutPanels(twice, rows, used);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(refreshed.Panels().Items(i)->FUsedHeight, twice.Panels().Items(i)->FUsedHeight);
            EXPECT_EQ(refreshed.Panels().Items(i)->FRowHeight, twice.Panels().Items(i)->FRowHeight);
            EXPECT_EQ(refreshed.PanelImage(i).Bitmap.ToImage(), twice.PanelImage(i).Bitmap.ToImage())
                << rows << " #" << i;
        }
        // A pass without pixels computes what a drawing pass computes, and leaves the pixels alone.
        const QImage before = refreshed.PanelImage(0).Bitmap.ToImage();
        EXPECT_EQ(LayoutPanels(refreshed, rows, 700, false), used);
        EXPECT_EQ(refreshed.PanelImage(0).Bitmap.ToImage(), before);
    }
}

TEST(LayoutPanelsTest, EmptyAndHugeSizesDrawNothingAndNeverFail) {
    const struct {
        int Width, Height, Rows;
    } cases[] = {{100, 768, 60}, {1024, 5, 0}, {0, 0, 0}, {-50, -50, 3}, {INT_MAX, INT_MAX, 60}, {1024, 768, INT_MAX}};
    for (const auto& c : cases) {
        TImageHost host(c.Width, c.Height);
        Parse(host, Message(3, 40));
        RefreshPanels(host, c.Rows);
        for (int i = 0; i < 3; ++i) {
            const TPanelImage& image = host.PanelImage(i);
            if (image.Width <= 0 || image.Height <= 0) {
                EXPECT_TRUE(image.Bitmap.IsNull()) << c.Width << "x" << c.Height;
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
