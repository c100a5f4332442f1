#pragma once

#include <string>

namespace quorvel {

// The user's regional number symbols, read once at start.
struct FormatSettings {
    char DecimalSeparator = '.';
    std::string ThousandSeparator = ",";
};

// The settings every number conversion uses.
const FormatSettings& CurrentFormatSettings();

// Replaces the settings (at start, and in tests).
void SetFormatSettings(const FormatSettings& settings);

// Reads the symbols of the user's locale (LC_ALL, LC_NUMERIC, LANG); a full stop and a
// comma where the locale gives none, or gives a decimal symbol longer than one byte.
FormatSettings FormatSettingsFromLocale();

}  // namespace quorvel
