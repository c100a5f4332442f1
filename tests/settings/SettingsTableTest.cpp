/*
 * Checks the table of settings and the geometry its defaults rest on. The table is compared row by
 * row with a written-out copy, so a change to a name, type, order or fixed default has to be made
 * here too. The other tests cover the limits of Clamp, the defaults taken from a monitor's
 * rectangle, the choice of that monitor and the rectangle around all monitors.
 */
#include "settings/SettingsTable.h"

#include <QCoreApplication>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "system/ProgramFolder.h"
#include "system/Screens.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel {
namespace {

// Every setting by name, the dialog's seven first in the order the window reads them, with its type and the
// program's default where it is fixed. The place's defaults and the limits are checked where they are used.
TEST(SettingsTable, EverySettingWithItsTypeAndDefault) {
    // A reduced copy of a table row. The defaulted comparison lets EXPECT_EQ compare a whole row
    // at once.
    struct TRow {
        std::string name;
        TSettingType type;
        bool inDialog;
        std::string fixedDefault;  // the integer's decimal text or the text; "" when it is not fixed
        bool operator==(const TRow&) const = default;
    };
    std::vector<TRow> rows;
    // The default is turned into text so that integers and texts fit one column. A fixed 0 shows
    // as \"0\" and so differs from an integer whose default is not fixed.
    for (const TSettingDef& setting : kSettings) {
        std::string fixed;
        if (setting.WindowDefault == TWindowDefault::Fixed)
            fixed = setting.Type == TSettingType::Integer ? std::to_string(setting.WindowValue) : setting.TextValue;
        rows.push_back({setting.Name, setting.Type, setting.InDialog, fixed});
    }
    const auto integer = TSettingType::Integer;
    const auto text = TSettingType::Text;
    const std::vector<TRow> expected = {
        {"SetX", integer, true, ""},
        {"SetY", integer, true, ""},
        {"SetWidth", integer, true, ""},
        {"SetHeight", integer, true, ""},
        {"BackgroundBMP", text, true, ""},
        {"NumberRows", integer, true, "0"},
        {"AutoHideTime", integer, true, "180"},
        {"SetMonitor", text, false, ""},
        {"FeedAddress", text, false, ""},
        {"FeedSenders", text, false, ""},
        {"FeedGroup", text, false, ""},
        {"StatusPort", integer, false, "0"},
        {"StatusAddress", text, false, "127.0.0.1"},
        {"StatusClients", text, false, ""},
    };
    // This must stop the test: the loop below uses one index for both lists and would run past the
    // end of the shorter one.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], expected[i]) << "row " << i << ": " << rows[i].name;
    EXPECT_EQ(kBackgroundBMP.WindowDefault, TWindowDefault::Background);
    // The addresses are compared, not the contents, so the name must refer to the row itself.
    // Index 12 is the thirteenth row, and it moves when a row is inserted before it.
    EXPECT_EQ(&kStatusAddress, &kSettings[12]) << "a name finds its own row";
    // The folder comes from QCoreApplication, so an application object must exist before this test
    // runs.
    EXPECT_EQ(DefaultBackgroundPath(), QCoreApplication::applicationDirPath().toStdString() + "/IMGs/Background.bmp");
}

TEST(SettingsTable, ClampKeepsToLimitsWhereThereAreAny) {
    // NumberRows is held to 0 through 60, so -3 becomes 0, and AutoHideTime to at most 3600.
    // SetWidth and SetX pass unchanged, since a window may well lie at a negative position.
    const struct {
        const TSettingDef& setting;
        int value, expected;
    } cases[] = {
        {kNumberRows, 2147483647, 60},       {kNumberRows, -3, 0},  {kNumberRows, 7, 7}, {kAutoHideTime, 5000, 3600},
        {kSetWidth, 2147483647, 2147483647}, {kSetX, -1280, -1280},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.setting.Clamp(c.value), c.expected) << c.setting.Name << " " << c.value;
}

TEST(SettingsTable, WindowDefaultsFromTheDefaultPlace) {
    // The four numbers differ, so a mix-up of position and size would show. NumberRows and
    // AutoHideTime take nothing from the place and give their fixed values.
    const TMonitor place{1920, 20, 1280, 1024};
    const struct {
        const TSettingDef& setting;
        int expected;
    } cases[] = {{kSetX, 1920},      {kSetY, 20},      {kSetWidth, 1280},
                 {kSetHeight, 1024}, {kNumberRows, 0}, {kAutoHideTime, 180}};
    for (const auto& c : cases)
        EXPECT_EQ(c.setting.WindowDefaultFor(place), c.expected) << c.setting.Name;
}

// Turns a monitor into a list in the order left, top, width, height, which the tests can compare
// in one step.
std::vector<int> Area(const TMonitor& m) {
    return {m.Left, m.Top, m.Width, m.Height};
}

// One monitor: all of it from (0, 0); more: the second, wherever it lies.
TEST(DefaultWindowPlace, OneTwoOrThreeMonitors) {
    const TMonitor first{0, 0, 1920, 1080};
    const TMonitor left{-1280, 0, 1280, 1024};
    const TMonitor above{0, -768, 1024, 768};
    // The second monitor is the second in the list, not the next one to the side: in the last case
    // the one above wins over the one on the left.
    const struct {
        std::vector<TMonitor> monitors;
        std::vector<int> place;
    } cases[] = {
        {{first}, {0, 0, 1920, 1080}},
        {{TMonitor{100, 50, 800, 600}}, {0, 0, 800, 600}},  // the only monitor's own origin is not used
        {{first, left}, {-1280, 0, 1280, 1024}},
        {{first, above, left}, {0, -768, 1024, 768}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Area(DefaultWindowPlace(c.monitors)), c.place) << c.monitors.size() << " monitors";
    // An empty list is not treated as a single monitor. The second one is asked for, hence index 1
    // in the message.
    EXPECT_THROW_MSG(DefaultWindowPlace({}), EListError, "List index out of bounds (1)");
}

// In the second case the left edge is -1280 and the right edge 1920 + 800 = 2720, which makes 4000
// wide. The top is -300 and the bottom 200 + 1024 = 1224, which makes 1524 high. An empty list
// gives an empty rectangle and does not throw, unlike DefaultWindowPlace.
TEST(VirtualDesktop, TheRectangleAroundEveryMonitor) {
    EXPECT_EQ(Area(VirtualDesktop({{0, 0, 1920, 1080}})), (std::vector<int>{0, 0, 1920, 1080}));
    EXPECT_EQ(Area(VirtualDesktop({{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}, {1920, -300, 800, 600}})),
              (std::vector<int>{-1280, -300, 4000, 1524}));
    EXPECT_EQ(Area(VirtualDesktop({})), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace quorvel
