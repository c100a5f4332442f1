/*
 * Checks how the window's place is chosen from the monitors present and the stored settings, and
 * how the "Show on" menu changes that choice. The table tests pass made-up monitor lists straight
 * to ChoosePlacement, so they need no window. The menu tests build real windows over a temporary
 * store and follow a choice from the menu through the store to the window's geometry, also across
 * a restart. The temporary store has to be set up before the window, which reads its place when
 * constructed.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>

#include "core/Errors.h"
#include "platform/WindowPlace.h"
#include "settings/RegistryDef.h"
#include "settings/SettingsTable.h"
#include "shell/MainFrm.h"
#include "tests/shell/ShellTestSupport.h"

namespace quorvel {
namespace {

// Takes the monitor by value, so a rectangle literal can be given a name in one expression.
TMonitor Named(TMonitor monitor, const std::string& name) {
    monitor.Name = name;
    return monitor;
}

// Full screen on one monitor, and on none.
TFullScreenMonitors On(int monitor) {
    // The fields are top, bottom, left and right: for each edge of the window, the index of the
    // monitor in the list that lies there.
    return {monitor, monitor, monitor, monitor};
}
// Expected where the place does not coincide with the outline of monitors and the window is thus
// not full screen.
const std::optional<TFullScreenMonitors> kNone;

// One row of a table: the monitors present and the stored place go in, the area and the
// full-screen monitors are expected out. What is printed with a failure to tell which row it was.
struct TPlaceCase {
    const char* What;
    std::vector<TMonitor> Monitors;
    TStoredPlace Stored;
    TMonitor Area;
    std::optional<TFullScreenMonitors> FullScreen;
};

void CheckPlaces(const std::vector<TPlaceCase>& cases) {
    for (const TPlaceCase& c : cases) {
        const TPlacement placement = ChoosePlacement(c.Monitors, c.Stored);
        EXPECT_TRUE(placement.Area.SameArea(c.Area))
            << c.What << ": " << placement.Area.Left << "," << placement.Area.Top << " " << placement.Area.Width << "x"
            << placement.Area.Height;
        // Compared apart from the values, so that a result on one side only is reported, while the
        // block below runs when both are there and can be dereferenced.
        EXPECT_EQ(placement.FullScreen.has_value(), c.FullScreen.has_value()) << c.What;
        if (placement.FullScreen && c.FullScreen) {
            const TFullScreenMonitors& got = *placement.FullScreen;
            EXPECT_EQ(got, *c.FullScreen) << c.What << ": top " << got.Top << ", bottom " << got.Bottom << ", left "
                                          << got.Left << ", right " << got.Right;
        }
    }
}

// A name that matches a monitor wins over the stored rectangle. Otherwise the stored place holds
// if at least half of it is shown, and the default is the second monitor or, with one, the first.
// At x = 640 a width of 1280 shows 640 columns, exactly half; at 641 it shows 639 and is given up.
// Values missing from the store are filled in one by one from the default. No monitors at all is
// an error.
TEST(ChoosePlacementTest, TableOfPlaces) {
    const TMonitor left = Named({0, 0, 1280, 1024}, "A");
    const TMonitor right = Named({1280, 0, 1920, 1080}, "HDMI-1");
    const std::vector<TMonitor> one{left};
    const std::vector<TMonitor> two{left, right};
    // clang-format off
    CheckPlaces({
        {"nothing stored, one monitor: full screen on it", one, {}, {0, 0, 1280, 1024}, On(0)},
        {"nothing stored, two monitors: the second", two, {}, {1280, 0, 1920, 1080}, On(1)},
        {"stored values equal to the first monitor", two, {0, 0, 1280, 1024, ""}, {0, 0, 1280, 1024}, On(0)},
        {"a stored place that is no monitor's rectangle", two, {100, 100, 640, 480, ""}, {100, 100, 640, 480}, kNone},
        {"only the width stored: the rest from the default", two, {{}, {}, 800, {}, ""}, {1280, 0, 800, 1080}, kNone},
        {"a stored place on a missing monitor: the default", one, {1280, 0, 1920, 1080, ""}, {0, 0, 1280, 1024}, On(0)},
        {"half of the place shown is enough", one, {640, 0, 1280, 1024, ""}, {640, 0, 1280, 1024}, kNone},
        {"less than half shown is not", one, {641, 0, 1280, 1024, ""}, {0, 0, 1280, 1024}, On(0)},
        {"a stored size of 0 stays, however far off", one, {5000, 6000, 0, 0, ""}, {5000, 6000, 0, 0}, kNone},
        {"a size beyond the desktop is cut to it", one, {0, 0, 9000, 1024, ""}, {0, 0, 1280, 1024}, On(0)},
        {"a named monitor that is present, wherever it is", two, {0, 0, 1280, 1024, "HDMI-1"}, {1280, 0, 1920, 1080}, On(1)},
        {"a named monitor that is missing: the stored place", one, {0, 0, 1280, 1024, "HDMI-1"}, {0, 0, 1280, 1024}, On(0)},
        {"the only monitor away from the origin: covered", {Named({1280, 0, 1280, 1024}, "A")}, {}, {1280, 0, 1280, 1024}, On(0)},
    });
    // clang-format on
    EXPECT_THROW(ChoosePlacement({}, {}), EListError);
}

// Video walls: a place is kept while the monitors together show at least half of it, and where it is exactly
// their union the window spans them full screen, named by the monitors at its four edges.
TEST(ChoosePlacementTest, WallsOfMonitors) {
    // Three monitors of the same size in a row; with lowerA and lowerB below the first two they
    // form the 2 x 2 wall.
    const TMonitor a{0, 0, 1920, 1080}, b{1920, 0, 1920, 1080}, c{3840, 0, 1920, 1080};
    const TMonitor lowerA{0, 1080, 1920, 1080}, lowerB{1920, 1080, 1920, 1080};
    // The expected numbers are positions in these lists, and where several monitors touch an edge
    // the first in the list is named. In square the bottom edge belongs to lowerA and lowerB, at 2
    // and 3, so 2 is expected; in shuffled lowerB comes first, so it is 0.
    const std::vector<TMonitor> pair{a, b};
    const std::vector<TMonitor> row{a, b, c};
    const std::vector<TMonitor> square{a, b, lowerA, lowerB};
    // The primary first: the X server's order need not be the arrangement's.
    const std::vector<TMonitor> shuffled{lowerB, a, lowerA, b};
    // clang-format off
    CheckPlaces({
        {"two side by side", pair, {0, 0, 3840, 1080, ""}, {0, 0, 3840, 1080}, TFullScreenMonitors{0, 0, 0, 1}},
        {"three in a row", row, {0, 0, 5760, 1080, ""}, {0, 0, 5760, 1080}, TFullScreenMonitors{0, 0, 0, 2}},
        {"two of three in a row", row, {1920, 0, 3840, 1080, ""}, {1920, 0, 3840, 1080}, TFullScreenMonitors{1, 1, 1, 2}},
        {"2 x 2", square, {0, 0, 3840, 2160, ""}, {0, 0, 3840, 2160}, TFullScreenMonitors{0, 2, 0, 1}},
        {"2 x 2 listed in another order", shuffled, {0, 0, 3840, 2160, ""}, {0, 0, 3840, 2160}, TFullScreenMonitors{1, 0, 1, 0}},
        {"the upper row of 2 x 2", square, {0, 0, 3840, 1080, ""}, {0, 0, 3840, 1080}, TFullScreenMonitors{0, 0, 0, 1}},
        {"the left column of 2 x 2", square, {0, 0, 1920, 2160, ""}, {0, 0, 1920, 2160}, TFullScreenMonitors{0, 2, 0, 0}},
        {"2 x 2 with one monitor gone: kept, no monitor under a corner", {a, b, lowerA}, {0, 0, 3840, 2160, ""},
         {0, 0, 3840, 2160}, kNone},
        {"a wall with half its monitors gone: kept", {a, lowerB}, {0, 0, 3840, 2160, ""}, {0, 0, 3840, 2160}, kNone},
        {"a wall with one monitor gone: its size cut to the rest", pair, {0, 0, 5760, 1080, ""}, {0, 0, 3840, 1080}, TFullScreenMonitors{0, 0, 0, 1}},
        {"a wall with only its last monitor left: that monitor", {c}, {0, 0, 5760, 1080, ""}, {3840, 0, 1920, 1080}, On(0)},
        {"the row off by a pixel: kept, over no monitor's edges", row, {1, 0, 5760, 1080, ""}, {1, 0, 5760, 1080}, kNone},
        {"a place over one monitor and a half", pair, {0, 0, 2880, 1080, ""}, {0, 0, 2880, 1080}, kNone},
        {"the desktop's size, taller than the row: cut to it", row, {0, 0, 5760, 2000, ""}, {0, 0, 5760, 1080}, TFullScreenMonitors{0, 0, 0, 2}},
        // Two monitors showing the same picture show it once: 959 of the place's 1920 columns are not half.
        {"cloned monitors count once", {a, a}, {961, 0, 1920, 1080, ""}, {0, 0, 1920, 1080}, On(0)},
        {"cloned monitors and the wall's other half", {a, a, b}, {0, 0, 3840, 1080, ""}, {0, 0, 3840, 1080}, TFullScreenMonitors{0, 0, 0, 2}},
    });
    // clang-format on
    EXPECT_TRUE(ShownByMonitors({0, 0, 5760, 1080}, row));
    EXPECT_FALSE(ShownByMonitors({3841, 0, 5760, 1080}, row)) << "1919 of 5760 columns shown";
    // The row ends at 5760, so 2880 of the 5760 columns are shown. The limit itself counts as
    // shown, one column less than half does not.
    EXPECT_TRUE(ShownByMonitors({2880, 0, 5760, 1080}, row)) << "exactly half shown";
    // Sizes near the largest number do not overflow the measure.
    EXPECT_FALSE(ShownByMonitors({2147483647, 2147483647, 2147483647, 2147483647}, row));
    // A rectangle far larger than the row is covered by no set of its monitors, and its far edges
    // must not wrap round into a match.
    EXPECT_FALSE(MonitorsCovering({0, 0, 2147483647, 2147483647}, row));
}

// The dash and what follows it appear once maker and model are known; with both empty the caption
// is the bare name.
TEST(MonitorCaptionTest, NameThenMakerAndModel) {
    TMonitor monitor = Named({0, 0, 1, 1}, "HDMI-1");
    EXPECT_EQ(MonitorCaption(monitor), "HDMI-1");
    monitor.Manufacturer = "EPSON";
    monitor.Model = "projector";
    EXPECT_EQ(MonitorCaption(monitor), "HDMI-1 \u2014 EPSON projector");
}

// Reads the store directly rather than through the window. The two marker texts keep a missing key
// and a value never written apart from an empty string, which is what going back to the
// preferences' place stores.
std::string StoredMonitor() {
    TRegistryDef store;
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!store.OpenKey(kSettingsKey, false))
        return "<no key>";
    return store.ReadStringDef(kSetMonitor.Name, "<missing>");
}

// Follows one window through choosing a monitor, going back, and loading settings that name a
// missing and a present monitor. The stored rectangle stays the same throughout, so going back to
// it shows that choosing a monitor did not overwrite it.
TEST(ShowOnTest, MenuListsTheMonitorsAndStoresTheChoice) {
    testing::TConfigHome home;
    testing::WriteSettings({{"SetX", 10}, {"SetY", 20}, {"SetWidth", 300}, {"SetHeight", 200}});
    TMainForm form(0, TMinimizeMode::Hide);
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200));
    EXPECT_EQ(StoredMonitor(), "<missing>") << "starting the board stores nothing";

    const QList<QAction*> items = form.PopupMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1], form.ShowOnMenu()->menuAction());
    EXPECT_EQ(form.ShowOnMenu()->title(), "Show on");
    // The menu is never popped up here, so the signal that brings its entries up to date is sent
    // by hand.
    emit form.ShowOnMenu()->aboutToShow();
    const QList<QAction*> entries = form.ShowOnMenu()->actions();
    // The one monitor of the offscreen platform, a separator, and the way back to the preferences' place.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), "only");
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), "Place from preferences");
    EXPECT_TRUE(entries[2]->isChecked());

    entries[0]->trigger();
    EXPECT_EQ(StoredMonitor(), "only");
    EXPECT_EQ(form.geometry(), QRect(0, 0, 1280, 1024)) << "the board covers the chosen monitor";
    // Sent again so the check marks reflect the new choice. The entries are then fetched anew, as
    // the earlier list describes the menu before the choice.
    emit form.ShowOnMenu()->aboutToShow();
    EXPECT_TRUE(form.ShowOnMenu()->actions()[0]->isChecked());

    form.ShowOnMenu()->actions()[2]->trigger();
    // The value is emptied, not removed: a missing one would read "<missing>".
    EXPECT_EQ(StoredMonitor(), "");
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200)) << "back at the stored place";

    // A name that no monitor has: the stored place, as without one.
    testing::WriteSettings({{"SetMonitor", std::string("HDMI-9")}});
    form.LoadSettings();
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200));
    testing::WriteSettings({{"SetMonitor", std::string("only")}});
    form.LoadSettings();
    // The name decides although the store still holds 10, 20, 300 and 200.
    EXPECT_EQ(form.geometry(), QRect(0, 0, 1280, 1024));
}

// With only the settings of a 32-bit build, as a Windows export names them, the choice is stored in our own key and
// still holds after a restart; the copied place keeps applying until a Save.
TEST(ShowOnTest, TheChoiceSurvivesARestartWithACopiedKey) {
    testing::TConfigHome home;
    // The numbers are hexadecimal: 0a is 10, 14 is 20, 12c is 300 and c8 is 200, the same
    // rectangle as in the test above.
    testing::WriteSettingsFile(home,
                               testing::SettingsFileText("\"SetX\"=dword:0000000a\n\"SetY\"=dword:00000014\n"
                                                         "\"SetWidth\"=dword:0000012c\n\"SetHeight\"=dword:000000c8\n",
                                                         true));
    // Entry 0 is the one monitor and entry 2 the place from the preferences; 1 is the separator.
    // The signal must come first, as it fills the menu.
    const auto choose = [](TMainForm& form, int entry) {
        emit form.ShowOnMenu()->aboutToShow();
        form.ShowOnMenu()->actions()[entry]->trigger();
    };
    {
        // The block destroys this window before the next is built, so what the next one knows can
        // come from the store alone, as after a restart.
        TMainForm form(0, TMinimizeMode::Hide);
        EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200)) << "the copied place";
        choose(form, 0);
    }
    {
        TMainForm form(0, TMinimizeMode::Hide);
        EXPECT_EQ(form.geometry(), QRect(0, 0, 1280, 1024)) << "the chosen monitor, after a restart";
        choose(form, 2);
    }
    TMainForm form(0, TMinimizeMode::Hide);
    // By now our own key exists and holds the monitor's value, yet the place must still be found
    // in the copied key.
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200)) << "back at the copied place, after a restart";
    EXPECT_EQ(StoredMonitor(), "");
}

}  // namespace
}  // namespace quorvel
