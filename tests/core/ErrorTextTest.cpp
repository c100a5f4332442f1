#include "core/ErrorText.h"

#include <string>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ErrorReportText, AddsAFullStopAfterCodesAboveIt) {
    const struct {
        std::string message;
        std::string shown;
    } cases[] = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Failed to set data for 'BackgroundBMP'", "Failed to set data for 'BackgroundBMP'"},  // ' is 39
        {"Error 9", "Error 9."},
        {"path/", "path/."},  // "/" is 47, the first code above the full stop
        {"List index out of bounds (3)", "List index out of bounds (3)"},
        {"Done.", "Done."},
        {"ends with a blank ", "ends with a blank "},
        {"dash-", "dash-"},
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9."},  // bytes above 127 count as high codes
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReportText(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace quorvel
