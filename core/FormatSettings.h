#pragma once

#include <optional>
#include <string>

namespace quorvel {

// The user's regional number symbols, read once at start.
struct FormatSettings {
    char DecimalSeparator = '.';
    // As UTF-8: a grouping symbol may be any character (fr_FR groups with a narrow no-break space).
    std::string ThousandSeparator = ",";

    bool operator==(const FormatSettings&) const = default;
};

// The settings every number conversion uses.
const FormatSettings& CurrentFormatSettings();

// Replaces the settings (at start, and in tests).
void SetFormatSettings(const FormatSettings& settings);

// The number symbols of the named locale's LC_NUMERIC category ("" for the user's: LC_ALL, LC_NUMERIC,
// LANG), or nothing when that locale is not installed. The decimal symbol is a full stop when the locale
// gives none or one that is not a single ASCII character a number cannot otherwise hold (a multi-byte
// symbol cannot be a char); the thousands separator is a comma when the locale gives none.
std::optional<FormatSettings> FormatSettingsOfLocale(const char* name);

// FormatSettingsOfLocale(""), or the full stop and comma when the user's locale is not installed.
FormatSettings FormatSettingsFromLocale();

}  // namespace quorvel
