// Set-up of the services' tests: an event loop of their own, and the settings store in a temporary folder so the
// user's own store is never touched.
#include <memory>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "tests/support/TestMain.h"

namespace quorvel::testing {

namespace {

// The settings folder outlives the application, as it is made before it.
struct TServicesScope {
    QTemporaryDir ConfigHome;
    std::unique_ptr<QCoreApplication> Application;
};

}  // namespace

TSuiteScope SetUpSuite(int& argc, char** argv) {
    auto scope = std::make_shared<TServicesScope>();
    qputenv("XDG_CONFIG_HOME", scope->ConfigHome.path().toLocal8Bit());
    scope->Application = std::make_unique<QCoreApplication>(argc, argv);
    return scope;
}

}  // namespace quorvel::testing
