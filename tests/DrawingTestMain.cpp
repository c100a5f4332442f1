#include <gtest/gtest.h>
#include <QGuiApplication>

#include "core/FormatSettings.h"
#include "graphics/Fonts.h"

// The main of the drawing tests: an application object on the offscreen platform, the scoreboard's fonts,
// and, as in the program, the number symbols of the user's locale (a test that needs others sets them).
int main(int argc, char** argv) {
    // Test discovery runs the binary without the test's environment: default to offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quorvel::UseDevicePixels();
    QGuiApplication app(argc, argv);
    quorvel::RegisterFonts();
    quorvel::SetFormatSettings(quorvel::FormatSettingsFromLocale());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
