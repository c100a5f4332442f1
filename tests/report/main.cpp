#include <clocale>

#include <gtest/gtest.h>

#include "core/FormatSettings.h"

// The main of the report tests: as in the program, where the application object hands the user's locale
// to the C library, the C library and the number symbols follow the environment.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    quorvel::SetFormatSettings(quorvel::FormatSettingsFromLocale());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
