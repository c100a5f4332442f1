#include <clocale>

#include <gtest/gtest.h>

#include "core/FormatSettings.h"

// As the program does: the C library follows the user's locale, and the number symbols are those it gives.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    quorvel::SetFormatSettings(quorvel::FormatSettingsFromLocale());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
