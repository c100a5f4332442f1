#include <gtest/gtest.h>
#include <QGuiApplication>

#include "platform/Fonts.h"

// The main of the drawing tests: an application object on the offscreen platform and the scoreboard's fonts.
int main(int argc, char** argv) {
    // Test discovery runs the binary without the test's environment: default to offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quorvel::UseDevicePixels();
    QGuiApplication app(argc, argv);
    quorvel::RegisterFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
