// Set-up of the drawing suites: the application made ready as for every drawing tool (a test that needs other
// number symbols sets them).
#include "graphics/DrawingApplication.h"
#include "tests/support/TestMain.h"

namespace quorvel::testing {

TSuiteScope SetUpSuite(int& argc, char** argv) {
    return std::make_shared<TDrawingApplication>(argc, argv);
}

}  // namespace quorvel::testing
