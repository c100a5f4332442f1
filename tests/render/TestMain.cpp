#include <gtest/gtest.h>
#include <QGuiApplication>

#include "platform/Fonts.h"

// The drawing needs an application object and the scoreboard's fonts.
int main(int argc, char** argv) {
    quorvel::UseDevicePixels();
    QGuiApplication app(argc, argv);
    quorvel::RegisterFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
