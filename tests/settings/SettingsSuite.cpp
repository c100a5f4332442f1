// Set-up of the settings tests: the widgets need an application; without a display they run on the offscreen
// platform, with the scoreboard's fonts and the application's name in the message boxes.
#include <QApplication>

#include "graphics/Fonts.h"
#include "tests/support/QtSetup.h"
#include "tests/support/TestMain.h"

namespace quorvel::testing {

TSuiteScope SetUpSuite(int& argc, char** argv) {
    UseOffscreenUnlessChosen();
    auto application = std::make_shared<QApplication>(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
    RegisterFonts();
    return application;
}

}  // namespace quorvel::testing
