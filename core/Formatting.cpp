#include "core/Formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>

#include "core/FormatSettings.h"

namespace quorvel {

namespace {

// A finite, non-negative value as significant decimal digits: value = 0.Digits * 10^Exponent.
struct TDecimal {
    std::string Digits;  // no leading or trailing zeros; empty for zero
    int Exponent = 0;
};

// Rounds to at most precision significant digits (1 to 17). The digits come from std::to_chars, which
// ignores the C library's locale: once Qt has set that from the environment, printf would write the
// user's decimal comma.
TDecimal SignificantDigits(double magnitude, int precision) {
    TDecimal result;
    if (magnitude == 0.0)
        return result;
    char buffer[64];
    char* end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, precision - 1).ptr;
    // buffer: d.ddddde[+-]xx
    const char* e = std::find(buffer, end, 'e');
    for (const char* p = buffer; p < e; ++p) {
        if (*p != '.')
            result.Digits.push_back(*p);
    }
    const char* exponent = e + 1;
    if (exponent < end && *exponent == '+')
        ++exponent;  // from_chars reads no plus sign
    std::from_chars(exponent, end, result.Exponent);
    result.Exponent += 1;
    while (!result.Digits.empty() && result.Digits.back() == '0')
        result.Digits.pop_back();
    return result;
}

// Integer and fraction digits of a magnitude rounded to decimals places, halves away from zero.
// Exact for every value below 10^17 that the fixed format is asked for.
std::pair<std::string, std::string> FixedDigits(double magnitude, int decimals) {
    // Enough places that the digit after the rounding place, and whether anything follows it, is exact.
    char buffer[400];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals + 60).ptr;
    std::string text(buffer, end);
    const std::size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = text.substr(point + 1);
    const bool roundUp = fraction[static_cast<std::size_t>(decimals)] >= '5';
    fraction.resize(static_cast<std::size_t>(decimals));
    if (roundUp) {
        std::string all = whole + fraction;
        int i = static_cast<int>(all.size()) - 1;
        for (; i >= 0 && all[static_cast<std::size_t>(i)] == '9'; --i)
            all[static_cast<std::size_t>(i)] = '0';
        if (i < 0) {
            all.insert(all.begin(), '1');
        } else {
            ++all[static_cast<std::size_t>(i)];
        }
        whole = all.substr(0, all.size() - static_cast<std::size_t>(decimals));
        fraction = all.substr(all.size() - static_cast<std::size_t>(decimals));
    }
    return {whole, fraction};
}

std::string NonFinite(double value) {
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

std::string General(double value, int precision, int digits) {
    if (!std::isfinite(value))
        return NonFinite(value);
    precision = std::clamp(precision, 1, 17);
    const TDecimal d = SignificantDigits(std::fabs(value), precision);
    if (d.Digits.empty())
        return "0";
    const char separator = CurrentFormatSettings().DecimalSeparator;
    std::string result = value < 0 ? "-" : "";
    if (d.Exponent > precision || d.Exponent < -3) {
        result += d.Digits[0];
        if (d.Digits.size() > 1) {
            result += separator;
            result.append(d.Digits, 1);
        }
        const int exponent = d.Exponent - 1;
        std::string expDigits = std::to_string(std::abs(exponent));
        if (static_cast<int>(expDigits.size()) < digits)
            expDigits.insert(0, static_cast<std::size_t>(std::min(digits, 4)) - expDigits.size(), '0');
        result += 'E';
        if (exponent < 0)
            result += '-';
        result += expDigits;
        return result;
    }
    if (d.Exponent <= 0) {
        result += '0';
        result += separator;
        result.append(static_cast<std::size_t>(-d.Exponent), '0');
        result += d.Digits;
        return result;
    }
    const auto wholeCount = static_cast<std::size_t>(d.Exponent);
    if (d.Digits.size() <= wholeCount) {
        result += d.Digits;
        result.append(wholeCount - d.Digits.size(), '0');
    } else {
        result.append(d.Digits, 0, wholeCount);
        result += separator;
        result.append(d.Digits, wholeCount);
    }
    return result;
}

std::string Number(double value, int precision, int digits) {
    if (!std::isfinite(value))
        return NonFinite(value);
    precision = std::clamp(precision, 1, 17);
    digits = std::clamp(digits, 0, 18);
    if (std::fabs(value) >= std::pow(10.0, precision))
        return General(value, precision, 0);
    const FormatSettings& settings = CurrentFormatSettings();
    std::string whole;
    std::string fraction;
    if (digits == 0 && std::fabs(value) < 0x1p52) {
        // Whole numbers are exact in a double here, and rounding to one is exact: no decimal expansion needed.
        whole = std::to_string(static_cast<long long>(std::round(std::fabs(value))));
    } else {
        std::tie(whole, fraction) = FixedDigits(std::fabs(value), digits);
    }
    std::string grouped;
    const std::size_t n = whole.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped += settings.ThousandSeparator;
        grouped += whole[i];
    }
    const bool zero =
        whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    std::string result = value < 0 && !zero ? "-" : "";
    result += grouped;
    if (digits > 0) {
        result += settings.DecimalSeparator;
        result += fraction;
    }
    return result;
}

}  // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return format == ffNumber ? Number(value, precision, digits) : General(value, precision, digits);
}

std::string FloatToStr(double value) {
    return General(value, 15, 0);
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

}  // namespace quorvel
