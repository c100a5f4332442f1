// Runs the integer, decimal and colour notations over arbitrary bytes, with a full stop and with a
// comma as the decimal symbol. Nothing but the conversion and overflow errors may escape; a valid
// integer re-formats to the same value; a valid decimal re-formats to (nearly) the same double.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Errors.h"
#include "core/FormatSettings.h"
#include "report/Numbers.h"

using namespace quorvel;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckInteger(std::string_view text) {
    int value = 0;
    const bool valid = TryStrToInt(text, value);
    try {
        Check(StrToInt(text) == value && valid);
    } catch (const EConvertError& error) {
        Check(!valid);
        Check(error.what() == "'" + std::string(text) + "' is not a valid integer value" ||
              text.find('\0') != std::string_view::npos);
    }
    Check(StrToIntDef(text, 12345) == (valid ? value : 12345));
    if (!valid)
        return;
    int again = 0;
    Check(TryStrToInt(std::to_string(value), again) && again == value);
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(value));
    Check(TryStrToInt(hex, again) && again == value);
}

// A text of an optional sign and digits reads as std::from_chars reads it, within the 32-bit range.
void CheckPlainInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return;
    std::int64_t expected = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    const bool inRange = error == std::errc() && expected <= 2147483648;
    if (text[0] == '-')
        expected = -expected;
    int value = 0;
    const bool valid = TryStrToInt(text, value);
    Check(valid == (inRange && expected >= INT32_MIN && expected <= INT32_MAX));
    Check(!valid || value == expected);
}

// A text of up to 19 digits is a whole number that the 80-bit format holds exactly, so its double is
// the correctly rounded one that std::from_chars gives.
void CheckPlainWholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return;
    double expected = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    Check(SafeStrToFloat(text, -1.0) == expected);
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

void CheckColor(std::string_view text) {
    TColor named = 0;
    const bool isName = IdentToColor(text, named);
    // Letter case never matters, and only ASCII letters fold.
    TColor lowerNamed = 0;
    Check(IdentToColor(AsciiLower(text), lowerNamed) == isName && (!isName || lowerNamed == named));
    int value = 0;
    const bool isInteger = TryStrToInt(text, value);
    Check(!(isName && isInteger));  // no colour name reads as an integer
    try {
        const TColor color = StringToColor(text);
        Check(isName ? color == named : (isInteger && color == value));
    } catch (const EConvertError&) {
        Check(!isName && !isInteger);
    }
}

void CheckDecimal(std::string_view text, char separator) {
    SetFormatSettings(FormatSettings{separator, ","});
    long double extended = 0.0L;
    const bool valid = TryStrToFloat(text, extended);
    Check(!valid || std::isfinite(extended));
    bool overflow = false;
    double value = 0.0;
    try {
        value = StrToFloat(text);
        Check(valid);
    } catch (const EConvertError&) {
        Check(!valid);
    } catch (const EOverflow&) {
        Check(valid);
        overflow = true;
    }
    try {
        const double safe = SafeStrToFloat(text, -4242.0);
        Check(!overflow);
        Check(valid ? safe == value : safe == -4242.0);
    } catch (const EOverflow&) {
        Check(overflow);
    }
    try {
        PercentToFloat(text);
    } catch (const EOverflow&) {
    }
    if (!valid || overflow)
        return;
    Check(std::isfinite(value));
    // Written back with 17 digits and the current separator, the text reads as the same value
    // within the rounding of the 80-bit scaling.
    char written[64];
    std::string again(written,
                      std::to_chars(written, written + sizeof written, value, std::chars_format::scientific, 17).ptr);
    const auto point = again.find('.');
    if (point != std::string::npos)
        again[point] = separator;
    const double reread = StrToFloat(again);
    const double tolerance = std::fabs(value) * 1e-15 + 1e-320;
    Check(std::fabs(reread - value) <= tolerance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckInteger(text);
    CheckPlainInteger(text);
    CheckPlainWholeNumber(text);
    CheckColor(text);
    CheckDecimal(text, '.');
    CheckDecimal(text, ',');
    return 0;
}
