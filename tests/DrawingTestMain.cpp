#include <gtest/gtest.h>

#include "graphics/DrawingApplication.h"

// The main of the drawing tests: the application made ready as for every drawing tool (a test that needs
// other number symbols sets them).
int main(int argc, char** argv) {
    const quorvel::TDrawingApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
