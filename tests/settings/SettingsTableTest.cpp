#include "settings/SettingsTable.h"

#include <QCoreApplication>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "report/ExpectThrow.h"
#include "system/ProgramFolder.h"
#include "system/Screens.h"

namespace quorvel {
namespace {

// The seven settings by name in the order the window reads them; one is a text. Their defaults and limits are
// checked where the window and the dialog use them.
TEST(SettingsTable, TheSevenSettings) {
    std::vector<std::string> names;
    std::vector<std::string> texts;
    for (const TSettingDef& setting : kSettings) {
        names.push_back(setting.Name);
        if (setting.Type == TSettingType::Text)
            texts.push_back(setting.Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"SetX", "SetY", "SetWidth", "SetHeight", "BackgroundBMP", "NumberRows",
                                               "AutoHideTime"}));
    EXPECT_EQ(texts, std::vector<std::string>{"BackgroundBMP"});
    EXPECT_EQ(kBackgroundBMP.WindowDefault, TWindowDefault::Background);
    EXPECT_EQ(DefaultBackgroundPath(), QCoreApplication::applicationDirPath().toStdString() + "/IMGs/Background.bmp");
}

TEST(SettingsTable, ClampKeepsToLimitsWhereThereAreAny) {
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
    const TMonitor place{1920, 20, 1280, 1024};
    const struct {
        const TSettingDef& setting;
        int expected;
    } cases[] = {{kSetX, 1920},      {kSetY, 20},      {kSetWidth, 1280},
                 {kSetHeight, 1024}, {kNumberRows, 0}, {kAutoHideTime, 180}};
    for (const auto& c : cases)
        EXPECT_EQ(c.setting.WindowDefaultFor(place), c.expected) << c.setting.Name;
}

std::vector<int> Area(const TMonitor& m) {
    return {m.Left, m.Top, m.Width, m.Height};
}

// One monitor: all of it from (0, 0); more: the second, wherever it lies.
TEST(DefaultWindowPlace, OneTwoOrThreeMonitors) {
    const TMonitor first{0, 0, 1920, 1080};
    const TMonitor left{-1280, 0, 1280, 1024};
    const TMonitor above{0, -768, 1024, 768};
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
    EXPECT_THROW_MSG(DefaultWindowPlace({}), EListError, "List index out of bounds (1)");
}

TEST(VirtualDesktop, TheRectangleAroundEveryMonitor) {
    EXPECT_EQ(Area(VirtualDesktop({{0, 0, 1920, 1080}})), (std::vector<int>{0, 0, 1920, 1080}));
    EXPECT_EQ(Area(VirtualDesktop({{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}, {1920, -300, 800, 600}})),
              (std::vector<int>{-1280, -300, 4000, 1524}));
    EXPECT_EQ(Area(VirtualDesktop({})), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace quorvel
