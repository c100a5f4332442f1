#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>
#include <QRegion>

#include <gtest/gtest.h>

#include "graphics/DrawList.h"
#include "render/ImageHost.h"
#include "render/PanelLayout.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace quorvel {
namespace {

// A report message as a model that a random walk edits a little at a time, as a host sends new rounds.
struct TCellModel {
    std::string Text;
    std::string Color = "clNone";
    int Bar = -1;
};
struct TPanelModel {
    std::string Colors[4] = {"clWhite", "clNavy", "clWhite", "$02FFFFE0"};
    std::string Title;
    std::vector<std::string> Captions;
    std::vector<std::string> Aligns;
    std::vector<std::vector<TCellModel>> Rows;
};

// Quoted for the comma text, a quote doubled.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string JoinedCommaText(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : ",") + (items[i].find(' ') != std::string::npos ? Quoted(items[i]) : items[i]);
    return out;
}

std::string MessageOf(const std::vector<TPanelModel>& panels) {
    std::string message = "DISPLAYREPORTS";
    for (const TPanelModel& panel : panels) {
        for (const std::string& color : panel.Colors)
            message += "," + color;
        message += "," + Quoted(panel.Title) + "," + Quoted(JoinedCommaText(panel.Captions)) + "," +
                   Quoted(JoinedCommaText(panel.Aligns));
        for (const auto& row : panel.Rows) {
            for (const TCellModel& cell : row)
                message += "," + Quoted(cell.Text) + "," + cell.Color + "," + std::to_string(cell.Bar);
            message += ",EOREOR";
        }
        message += ",EOTEOT";
    }
    return message + ",EOSEOS";
}

// Texts of every kind the fitting treats apart: numbers with and without separators, decimals, shares,
// names that split into two lines, Latin-1 letters, blanks, long texts and the empty text.
class TRandomTexts {
  public:
    explicit TRandomTexts(unsigned seed) : FRandom(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }
    bool Chance(int percent) { return Below(100) < percent; }

    std::string Text() {
        switch (Below(10)) {
            case 0:
                return std::to_string(Below(1000));
            case 1:
                return std::to_string(1000 + Below(9000000));
            case 2:
                return std::to_string(Below(1000)) + "." + std::to_string(Below(10)) + "%";
            case 3:
                return "-" + std::to_string(Below(100000)) + "." + std::to_string(Below(100));
            case 4:
                return "Player " + std::to_string(Below(500)) + " van der Berg";
            case 5:
                return std::string("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m ") + std::to_string(Below(50));
            case 6:
                return Chance(50) ? "" : "  " + std::to_string(Below(99)) + "  ";
            case 7:
                return "Riverside Rovers FC " + std::to_string(Below(17)) + " and the long name of their ground";
            case 8:
                return std::string(1 + Below(3), 'W') + " x";
            default:
                return std::to_string(Below(100));
        }
    }
    std::string Color() {
        static const char* const kColors[] = {"clNone", "clNone", "clNone", "clYellow", "clRed", "$00C08040"};
        return kColors[Below(6)];
    }
    std::string Align() {
        static const char* const kAligns[] = {"left", "right", "center", "Right", "r", "x"};
        return kAligns[Below(6)];
    }

    TCellModel Cell() { return {Text(), Color(), -1}; }

    // A row of the given width, sometimes shorter, with a bar over neighbouring cells now and then.
    std::vector<TCellModel> Row(int columns) {
        std::vector<TCellModel> row;
        const int cells = Chance(10) ? Below(columns + 1) : columns;
        for (int k = 0; k < cells; ++k)
            row.push_back(Cell());
        if (cells >= 3 && Chance(40)) {
            const int source = Below(cells);
            row[static_cast<std::size_t>(source)].Text = std::to_string(Below(100)) + "%";
            const int first = Below(cells - 1);
            for (int k = first; k < std::min(cells, first + 1 + Below(3)); ++k)
                row[static_cast<std::size_t>(k)].Bar = source;
        }
        return row;
    }

    TPanelModel Panel() {
        TPanelModel panel;
        panel.Title = Chance(30) ? Text() : "Division " + std::to_string(Below(20)) + " standings after round 38";
        const int columns = 1 + Below(6);
        for (int k = 0; k < columns; ++k) {
            panel.Captions.push_back(Chance(20) ? "Col " + Text() : "Column " + std::to_string(k));
            panel.Aligns.push_back(Align());
        }
        const int rows = Below(14);
        for (int r = 0; r < rows; ++r)
            panel.Rows.push_back(Row(columns));
        return panel;
    }

    // One edit of the kinds a live game brings: mostly new numbers in a few cells, now and then something that
    // moves the layout.
    void Edit(std::vector<TPanelModel>& panels) {
        const int kind = Below(100);
        if (kind < 4 || panels.empty()) {
            if (panels.size() < 7 && (panels.empty() || Chance(50)))
                panels.push_back(Panel());
            else
                panels.pop_back();
            return;
        }
        TPanelModel& panel = panels[static_cast<std::size_t>(Below(static_cast<int>(panels.size())))];
        const int columns = static_cast<int>(panel.Captions.size());
        if (kind < 8) {
            panel.Rows.insert(panel.Rows.begin() + Below(static_cast<int>(panel.Rows.size()) + 1), Row(columns));
        } else if (kind < 11 && !panel.Rows.empty()) {
            panel.Rows.erase(panel.Rows.begin() + Below(static_cast<int>(panel.Rows.size())));
        } else if (kind < 14) {
            panel.Colors[Below(4)] = Chance(50) ? "clMaroon" : "clWhite";
        } else if (kind < 17) {
            panel.Aligns[static_cast<std::size_t>(Below(columns))] = Align();
        } else if (kind < 20) {
            panel.Title = Text();
        } else if (!panel.Rows.empty()) {
            auto& row = panel.Rows[static_cast<std::size_t>(Below(static_cast<int>(panel.Rows.size())))];
            if (row.empty())
                return;
            TCellModel& cell = row[static_cast<std::size_t>(Below(static_cast<int>(row.size())))];
            if (kind < 25)
                cell.Color = Color();
            else if (kind < 30 && cell.Bar >= 0)
                row[static_cast<std::size_t>(cell.Bar)].Text = std::to_string(Below(100)) + "%";
            else
                cell.Text = Chance(70) ? std::to_string(Below(2) == 0 ? Below(1000) : 1000 + Below(9000000)) : Text();
        }
    }

  private:
    std::mt19937 FRandom;
};

// A new window that measures with fonts kept from one to the next: making fonts ready would take most of the
// test's time, and the pictures do not depend on what a font cache holds.
class TFreshHost : public TImageHost {
  public:
    TFreshHost(int width, int height, TFontCache& fonts) : TImageHost(width, height), FFonts(fonts) {
        PanelWorkers().SetThreads(1);
    }
    TFontCache& FontCache() override { return FFonts; }

  private:
    TFontCache& FFonts;
};

// The window as a fresh window draws the message: every panel drawn whole.
QImage DrawnAfresh(int width, int height, const std::string& message, int rows) {
    static TFontCache fonts;
    TFreshHost fresh(width, height, fonts);
    fresh.ShowMessage(message, rows);
    return fresh.Compose(QImage());
}

// Over many random sequences of messages, a window that draws only what changed shows exactly what a fresh
// window shows for each message, and every pixel that changed lies in the areas it reports as changed.
TEST(PartialRedrawTest, RandomMessageSequencesLookAsDrawnAfresh) {
    struct TCase {
        int Width;
        int Height;
        unsigned Seed;
    };
    const TCase cases[] = {{640, 480, 1}, {1024, 600, 2}, {800, 600, 3}, {480, 800, 4}, {900, 400, 5}};
    constexpr int kMessages = 36;
    int partial = 0;
    int refused = 0;
    for (const TCase& test : cases) {
        TRandomTexts random(test.Seed);
        TImageHost host(test.Width, test.Height);
        std::vector<TPanelModel> panels;
        for (int p = 0, n = 1 + random.Below(6); p < n; ++p)
            panels.push_back(random.Panel());
        int rows = 0;
        std::vector<QImage> before;
        for (int m = 0; m < kMessages; ++m) {
            const int edits = random.Chance(20) ? 1 + random.Below(30) : 1 + random.Below(4);
            for (int e = 0; e < edits; ++e)
                random.Edit(panels);
            if (random.Chance(5))
                rows = random.Below(4);
            // Now and then a message with a bar whose source the row lacks, which the drawing refuses.
            const bool broken = !panels.empty() && random.Chance(4);
            std::vector<TPanelModel> sent = panels;
            if (broken)
                sent.front().Rows.push_back({{"1", "clNone", 5}});
            const std::string message = MessageOf(sent);
            const std::string where = "seed " + std::to_string(test.Seed) + " message " + std::to_string(m);
            // A message that the drawing refuses leaves every image as it was; the next one must still come out
            // right.
            try {
                host.ShowMessage(message, rows);
            } catch (const std::exception&) {
                ASSERT_TRUE(broken) << where;
                ++refused;
                continue;
            }
            ASSERT_FALSE(broken) << where;
            ASSERT_EQ(host.Compose(QImage()), DrawnAfresh(test.Width, test.Height, message, rows)) << where;

            // What changed in each image lies in its changed areas.
            for (int i = 0; i < host.Panels().Count(); ++i) {
                const TPanelImage& image = host.PanelImage(i);
                const QImage now = image.Bitmap.ToImage();
                const std::size_t index = static_cast<std::size_t>(i);
                if (index < before.size() && before[index].size() == now.size() && !now.isNull()) {
                    const QRect whole(QPoint(0, 0), now.size());
                    if (image.Changed != QRegion(whole))
                        ++partial;
                    for (int y = 0; y < now.height(); ++y) {
                        const auto* row = reinterpret_cast<const QRgb*>(now.constScanLine(y));
                        const auto* old = reinterpret_cast<const QRgb*>(before[index].constScanLine(y));
                        if (std::equal(row, row + now.width(), old))
                            continue;
                        for (int x = 0; x < now.width(); ++x) {
                            if (row[x] != old[x]) {
                                ASSERT_TRUE(image.Changed.contains(QPoint(x, y)))
                                    << where << " panel " << i << " at " << x << "," << y;
                            }
                        }
                    }
                }
            }
            before.clear();
            for (int i = 0; i < host.PanelImageCount(); ++i)
                before.push_back(host.PanelImage(i).Bitmap.ToImage());
        }
    }
    // The walk must reach the partial drawing, not only whole redraws.
    EXPECT_GT(partial, 100);
    EXPECT_GT(refused, 0);
}

// A drawing list's changed areas: where a fill kept its colour only what it gained or lost, elsewhere the boxes
// of both operations, and every box between the common ends when operations came or went.
TEST(PartialRedrawTest, ChangedAreasFollowTheOperationsThatDiffer) {
    const auto fill = [](QRect box, QRgb color) { return FillOp(box, color); };
    const auto text = [](QRect box, const char* t) {
        TDrawOp op = FillOp(box, 1);
        op.Kind = TDrawOp::TKind::Text;
        op.Text = QString::fromLatin1(t);
        return op;
    };
    const QSize size(100, 100);
    const TDrawList base{size, {fill({0, 0, 100, 100}, 1), fill({0, 10, 50, 10}, 2), text({5, 30, 20, 10}, "12")}};
    const auto region = [](const std::vector<QRect>& areas) {
        QRegion all;
        for (const QRect& area : areas)
            all += area;
        return all;
    };
    EXPECT_TRUE(ChangedAreas(base, base).empty());

    TDrawList longer = base;
    longer.Ops[1].Box = QRect(0, 10, 60, 10);
    EXPECT_EQ(region(ChangedAreas(base, longer)), QRegion(50, 10, 10, 10));

    TDrawList recoloured = base;
    recoloured.Ops[1].Color = 3;
    EXPECT_EQ(region(ChangedAreas(base, recoloured)), QRegion(0, 10, 50, 10));

    TDrawList retexted = base;
    retexted.Ops[2] = text({5, 30, 30, 10}, "1,234");
    EXPECT_EQ(region(ChangedAreas(base, retexted)), QRegion(5, 30, 30, 10));

    TDrawList added = base;
    added.Ops.insert(added.Ops.begin() + 2, fill({0, 60, 10, 10}, 4));
    EXPECT_EQ(region(ChangedAreas(base, added)), QRegion(0, 60, 10, 10));

    TDrawList resized = base;
    resized.Size = QSize(100, 90);
    EXPECT_EQ(region(ChangedAreas(base, resized)), QRegion(0, 0, 100, 90));
}

// The screen's rectangles: ragged rows of changed cells become a box per column of them, as long as a box adds
// at most half again its rectangles' area; whatever comes out covers what went in.
TEST(PartialRedrawTest, ChangedTilesReachTheScreenAsFewBoxes) {
    const auto rows = [](std::initializer_list<std::pair<int, int>> spans, int top, int height) {
        QRegion region;
        for (const auto& [left, right] : spans)
            region += QRect(left, top, right - left, height);
        return region;
    };
    // Two columns of numbers whose rows end at different places, a tile high each.
    QRegion ragged;
    for (int row = 0; row < 20; ++row)
        ragged += rows({{624, 656}, {736, row % 3 == 0 ? 784 : 900}}, 16 * row, 16) +
                  (row % 3 == 0 ? rows({{816, 880}}, 16 * row, 16) : QRegion());
    const struct {
        const char* what;
        QRegion region;
        QRegion boxes;
    } cases[] = {
        {"ragged columns", ragged, QRegion(624, 0, 32, 320) + QRegion(736, 0, 164, 320)},
        {"one row at the top and one at the bottom", QRegion(0, 0, 64, 16) + QRegion(0, 304, 64, 16),
         QRegion(0, 0, 64, 16) + QRegion(0, 304, 64, 16)},
        {"columns further apart than the gap", QRegion(0, 0, 48, 64) + QRegion(96, 16, 48, 48),
         QRegion(0, 0, 48, 64) + QRegion(96, 16, 48, 48)},
        {"columns within the gap", QRegion(0, 0, 48, 64) + QRegion(64, 16, 48, 48), QRegion(0, 0, 112, 64)},
        {"columns within the gap whose box would add too much", QRegion(0, 0, 16, 64) + QRegion(48, 16, 16, 48),
         QRegion(0, 0, 16, 64) + QRegion(48, 16, 16, 48)},
        {"nothing", QRegion(), QRegion()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRegion boxes = ColumnBoxes(c.region, 32);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_TRUE((c.region - boxes).isEmpty());
    }
    EXPECT_GT(ragged.rectCount(), 20);
}

}  // namespace
}  // namespace quorvel
