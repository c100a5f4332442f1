// Set-up of the suites whose sockets and processes need an event loop: a core application.
#include <QCoreApplication>

#include "tests/support/TestMain.h"

namespace quorvel::testing {

TSuiteScope SetUpSuite(int& argc, char** argv) {
    return std::make_shared<QCoreApplication>(argc, argv);
}

}  // namespace quorvel::testing
