#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>

#include "core/Errors.h"
#include "platform/WindowPlace.h"
#include "settings/RegistryDef.h"
#include "shell/MainFrm.h"
#include "tests/shell/ShellTestSupport.h"

namespace quorvel {
namespace {

TMonitor Named(TMonitor monitor, const std::string& name) {
    monitor.Name = name;
    return monitor;
}

struct TPlaceCase {
    const char* What;
    std::vector<TMonitor> Monitors;
    TStoredPlace Stored;
    TMonitor Area;
    int FullScreenOn;
};

TEST(ChoosePlacementTest, TableOfPlaces) {
    const TMonitor left = Named({0, 0, 1280, 1024}, "A");
    const TMonitor right = Named({1280, 0, 1920, 1080}, "HDMI-1");
    const std::vector<TMonitor> one{left};
    const std::vector<TMonitor> two{left, right};
    // clang-format off
    const TPlaceCase cases[] = {
        {"nothing stored, one monitor: full screen on it", one, {}, {0, 0, 1280, 1024}, 0},
        {"nothing stored, two monitors: the second", two, {}, {1280, 0, 1920, 1080}, 1},
        {"stored values equal to the first monitor", two, {0, 0, 1280, 1024, ""}, {0, 0, 1280, 1024}, 0},
        {"a stored place that is no monitor's rectangle", two, {100, 100, 640, 480, ""}, {100, 100, 640, 480}, -1},
        {"only the width stored: the rest from the default", two, {{}, {}, 800, {}, ""}, {1280, 0, 800, 1080}, -1},
        {"a stored place on a missing monitor: the default", one, {1280, 0, 1920, 1080, ""}, {0, 0, 1280, 1024}, 0},
        {"half of the place shown is enough", one, {640, 0, 1280, 1024, ""}, {640, 0, 1280, 1024}, -1},
        {"less than half shown is not", one, {641, 0, 1280, 1024, ""}, {0, 0, 1280, 1024}, 0},
        {"a stored size of 0 stays", one, {5000, 0, 0, 0, ""}, {5000, 0, 0, 0}, -1},
        {"a size beyond the desktop is cut to it", one, {0, 0, 9000, 1024, ""}, {0, 0, 1280, 1024}, 0},
        {"a named monitor that is present, wherever it is", two, {0, 0, 1280, 1024, "HDMI-1"}, {1280, 0, 1920, 1080}, 1},
        {"a named monitor that is missing: the stored place", one, {0, 0, 1280, 1024, "HDMI-1"}, {0, 0, 1280, 1024}, 0},
        {"the only monitor away from the origin: covered", {Named({1280, 0, 1280, 1024}, "A")}, {}, {1280, 0, 1280, 1024}, 0},
    };
    // clang-format on
    for (const TPlaceCase& c : cases) {
        const TPlacement placement = ChoosePlacement(c.Monitors, c.Stored);
        EXPECT_TRUE(placement.Area.SameArea(c.Area))
            << c.What << ": " << placement.Area.Left << "," << placement.Area.Top << " " << placement.Area.Width << "x"
            << placement.Area.Height;
        EXPECT_EQ(placement.FullScreenOn, c.FullScreenOn) << c.What;
    }
    EXPECT_THROW(ChoosePlacement({}, {}), EListError);
}

TEST(MonitorCaptionTest, NameThenMakerAndModel) {
    TMonitor monitor = Named({0, 0, 1, 1}, "HDMI-1");
    EXPECT_EQ(MonitorCaption(monitor), "HDMI-1");
    monitor.Manufacturer = "EPSON";
    monitor.Model = "projector";
    EXPECT_EQ(MonitorCaption(monitor), "HDMI-1 \u2014 EPSON projector");
}

std::string StoredMonitor() {
    TRegistryDef store;
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!store.OpenKey(kSettingsKey, false))
        return "<no key>";
    return store.ReadStringDef(kSetMonitor, "<missing>");
}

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
    emit form.ShowOnMenu()->aboutToShow();
    EXPECT_TRUE(form.ShowOnMenu()->actions()[0]->isChecked());

    form.ShowOnMenu()->actions()[2]->trigger();
    EXPECT_EQ(StoredMonitor(), "");
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200)) << "back at the stored place";

    // A name that no monitor has: the stored place, as without one.
    testing::WriteSettings({{"SetMonitor", std::string("HDMI-9")}});
    form.LoadSettings();
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200));
    testing::WriteSettings({{"SetMonitor", std::string("only")}});
    form.LoadSettings();
    EXPECT_EQ(form.geometry(), QRect(0, 0, 1280, 1024));
}

}  // namespace
}  // namespace quorvel
