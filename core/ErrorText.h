#pragma once

#include <string>

namespace quorvel {

// The text an error box shows for an error's message: a full stop is added when the last character's
// code is above that of the full stop (a letter or digit, say), so a text already ending in ".", ")"
// or a blank stays as it is.
std::string ErrorReportText(const std::string& message);

}  // namespace quorvel
