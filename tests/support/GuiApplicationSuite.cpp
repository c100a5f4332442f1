// Set-up of the suites that need monitors or pictures: a GUI application, offscreen unless a platform is named.
#include <QGuiApplication>

#include "tests/support/QtSetup.h"
#include "tests/support/TestMain.h"

namespace quorvel::testing {

TSuiteScope SetUpSuite(int& argc, char** argv) {
    UseOffscreenUnlessChosen();
    return std::make_shared<QGuiApplication>(argc, argv);
}

}  // namespace quorvel::testing
