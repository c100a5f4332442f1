#include <QApplication>

#include <gtest/gtest.h>

#include "graphics/Fonts.h"

int main(int argc, char** argv) {
    // The widgets need an application; without a display they run on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
    quorvel::RegisterFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
