#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFile>
#include <QString>

#include "system/DisplayConfig.h"
#include "system/Screens.h"
#include "system/SwaySocket.h"

namespace quorvel {
namespace {

TMonitor Display(TMonitor monitor, const std::string& name, const std::string& maker = "",
                 const std::string& model = "", const std::string& serial = "") {
    monitor.Name = name;
    monitor.Manufacturer = maker;
    monitor.Model = model;
    monitor.Serial = serial;
    return monitor;
}

TEST(MonitorCaptionTest, SerialNumberAfterMakerAndModel) {
    EXPECT_EQ(MonitorCaption(Display({0, 0, 1, 1}, "DP-1", "DEL", "U2412M", "ABC123")),
              "DP-1 \u2014 DEL U2412M ABC123");
    EXPECT_EQ(MonitorCaption(Display({0, 0, 1, 1}, "DP-1", "", "", "ABC123")), "DP-1 \u2014 ABC123");
    EXPECT_EQ(MonitorCaption(Display({0, 0, 1, 1}, "DP-1", "headless", "headless", "")), "DP-1 \u2014 headless");
}

TEST(EdidTextTest, DashOfTheLineFeedDropped) {
    // As Qt gives the EDID's texts: a line feed that ends a text shorter than its 13 characters turned into a dash.
    const struct {
        const char* Told;
        const char* Meant;
    } cases[] = {
        {"U2412M-", "U2412M"},
        {"  SB0042- ", "SB0042"},
        {"DELL P2419H", "DELL P2419H"},
        {"EB-1781W-", "EB-1781W"},
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},
        {"-", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EdidText(QString::fromLatin1(c.Told)), c.Meant) << c.Told;
}

struct TFindCase {
    const char* What;
    std::string Stored;
    int Found;
};

TEST(FindMonitorTest, TableOfStoredNames) {
    TMonitor dell = Display({0, 0, 1920, 1080}, "DP-1", "DEL", "U2412M", "ABC123");
    dell.SystemName = "XWAYLAND0";
    const std::vector<TMonitor> monitors{dell, Display({1920, 0, 1280, 1024}, "HDMI-1", "EPSON", "EB-1781W", "X1"),
                                         Display({3200, 0, 800, 600}, "HEADLESS-1")};
    // clang-format off
    const TFindCase cases[] = {
        {"nothing stored", "", -1},
        {"the caption as the menu stores it", "HDMI-1 \u2014 EPSON EB-1781W X1", 1},
        {"a connector's name as stored before makers were shown", "HDMI-1", 1},
        {"a monitor with no maker known, by its name", "HEADLESS-1", 2},
        {"another display on the stored connector", "HDMI-1 \u2014 BenQ W1070 99", 1},
        {"the stored connector wins over a display moved away from it", "DP-1 \u2014 EPSON EB-1781W X1", 0},
        {"the display moved to a connector not stored", "DP-2 \u2014 EPSON EB-1781W X1", 1},
        {"XWayland's own name, as stored before the compositor's names were known", "XWAYLAND0", 0},
        {"a name that no monitor has", "HDMI-9", -1},
        {"a display that no connector has", "DP-2 \u2014 Acer X", -1},
        {"a part of a name is no name", "HDMI", -1},
        {"nothing after the dash is no display", "DP-7 \u2014 ", -1},
    };
    // clang-format on
    for (const TFindCase& c : cases)
        EXPECT_EQ(FindMonitor(monitors, c.Stored), c.Found) << c.What;

    // Two displays of one kind with no serial numbers: neither is the one stored on a third connector.
    const std::vector<TMonitor> twins{Display({0, 0, 10, 10}, "DP-1", "ACR", "X"),
                                      Display({10, 0, 10, 10}, "DP-2", "ACR", "X")};
    EXPECT_EQ(FindMonitor(twins, "DP-3 \u2014 ACR X"), -1);
    EXPECT_EQ(FindMonitor(twins, "DP-2 \u2014 ACR X"), 1);
}

TEST(NameAfterCompositorTest, OutputsMatchedByTheirRectangles) {
    // As XWayland names them after a replug: in the order they came back, under new numbers.
    std::vector<TMonitor> monitors{Display({1280, 0, 1280, 1024}, "XWAYLAND2"),
                                   Display({0, 0, 1280, 1024}, "XWAYLAND3", "", "", "from X"),
                                   Display({2560, 0, 1920, 1080}, "XWAYLAND4"), Display({0, 1024, 800, 600}, "HDMI-1")};
    const std::vector<TMonitor> outputs{
        Display({0, 0, 1280, 1024}, "eDP-1", "BOE", "0x0790"),
        Display({1280, 0, 1280, 1024}, "HEADLESS-2", "EPSON", "EB-1781W", "X1"),
        // Scaled by the compositor to another size than XWayland's: no link.
        Display({2560, 0, 960, 540}, "DP-3", "DEL", "U2412M"),
        // Not an XWayland monitor: left alone though the rectangle is the same.
        Display({0, 1024, 800, 600}, "Meta-0"),
    };
    NameAfterCompositor(monitors, outputs);
    EXPECT_EQ(MonitorCaption(monitors[0]), "HEADLESS-2 \u2014 EPSON EB-1781W X1");
    EXPECT_EQ(monitors[0].SystemName, "XWAYLAND2");
    EXPECT_EQ(MonitorCaption(monitors[1]), "eDP-1 \u2014 BOE 0x0790 from X")
        << "what the compositor does not tell stays";
    EXPECT_EQ(MonitorCaption(monitors[2]), "XWAYLAND4");
    EXPECT_EQ(monitors[2].SystemName, "");
    EXPECT_EQ(MonitorCaption(monitors[3]), "HDMI-1");

    // The caption stored before the replug finds the monitor again, and so does XWayland's new name.
    EXPECT_EQ(FindMonitor(monitors, "HEADLESS-2 \u2014 EPSON EB-1781W X1"), 0);
    EXPECT_EQ(FindMonitor(monitors, "XWAYLAND3"), 1);
    // No compositor answering: the monitors keep XWayland's names.
    std::vector<TMonitor> unnamed{Display({0, 0, 1280, 1024}, "XWAYLAND0")};
    NameAfterCompositor(unnamed, {});
    EXPECT_EQ(unnamed[0].Name, "XWAYLAND0");
}

TEST(AddSerialNumbersTest, TakenByTheConnectorsName) {
    // As GNOME's compositor tells them: the outputs of its Wayland protocol without serial numbers, its display
    // configuration with them.
    std::vector<TMonitor> outputs{Display({0, 0, 1280, 1024}, "Meta-0", "MetaVendor", "MetaVirtualMonitor"),
                                  Display({1280, 0, 1280, 1024}, "DP-1", "DEL", "U2412M", "told already"),
                                  Display({2560, 0, 1280, 1024}, "DP-2", "DEL", "U2412M")};
    const std::vector<TMonitor> configured{Display({}, "DP-1", "DEL", "U2412M", "ABC123"),
                                           Display({}, "Meta-0", "MetaVendor", "MetaVirtualMonitor", "0x00"),
                                           Display({}, "HDMI-1", "DEL", "U2412M", "not plugged")};
    AddSerialNumbers(outputs, configured);
    EXPECT_EQ(outputs[0].Serial, "0x00");
    EXPECT_EQ(outputs[1].Serial, "told already");
    EXPECT_EQ(outputs[2].Serial, "") << "no monitor of that name";
    EXPECT_TRUE(outputs[0].SameArea(TMonitor{0, 0, 1280, 1024})) << "the place stays the output's";
}

TEST(SwayMonitorsTest, MakerModelAndSerialFromGetOutputs) {
    // sway's answer to get_outputs: its two headless outputs as recorded, and in the same form a monitor on
    // DP-2 with its EDID and one that is off on HDMI-A-1 with none, which sway calls "Unknown".
    QFile file(QStringLiteral(QUORVEL_SHELL_TEST_DATA "/sway-outputs.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<TMonitor> outputs = SwayMonitorsFrom(file.readAll());
    ASSERT_EQ(outputs.size(), 4u);
    const struct {
        const char* Caption;
        TMonitor Area;
    } expected[] = {
        {"HEADLESS-1 \u2014 headless", {0, 0, 1280, 720}},
        {"HEADLESS-2 \u2014 headless", {1280, 0, 1920, 1080}},
        {"DP-2 \u2014 Dell Inc. DELL U2412M ABC123", {3200, 0, 1920, 1200}},
        {"HDMI-A-1", {0, 0, 0, 0}},
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(MonitorCaption(outputs[i]), expected[i].Caption);
        EXPECT_TRUE(outputs[i].SameArea(expected[i].Area)) << expected[i].Caption;
    }
    EXPECT_TRUE(SwayMonitorsFrom("").empty());
    EXPECT_TRUE(SwayMonitorsFrom(R"({"error": "not an array"})").empty());

    // Under XWayland: the Wayland outputs tell no serial numbers; sway's socket adds them, and the display is
    // found by them after it came back on another connector.
    std::vector<TMonitor> wayland{Display({3200, 0, 1920, 1200}, "DP-2", "Dell Inc.", "DELL U2412M"),
                                  Display({1280, 0, 1920, 1080}, "HEADLESS-2", "headless", "headless")};
    AddSerialNumbers(wayland, outputs);
    std::vector<TMonitor> x{Display({1280, 0, 1920, 1080}, "XWAYLAND3"), Display({3200, 0, 1920, 1200}, "XWAYLAND4")};
    NameAfterCompositor(x, wayland);
    EXPECT_EQ(MonitorCaption(x[1]), "DP-2 \u2014 Dell Inc. DELL U2412M ABC123");
    EXPECT_EQ(MonitorCaption(x[0]), "HEADLESS-2 \u2014 headless");
    EXPECT_EQ(FindMonitor(x, "DP-1 \u2014 Dell Inc. DELL U2412M ABC123"), 1);
}

}  // namespace
}  // namespace quorvel
