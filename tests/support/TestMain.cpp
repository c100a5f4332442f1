// The one main of every test suite: Google Test, then the suite's own set-up, then the tests.
#include <gtest/gtest.h>

#include "tests/support/TestMain.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const quorvel::testing::TSuiteScope scope = quorvel::testing::SetUpSuite(argc, argv);
    return RUN_ALL_TESTS();
}
