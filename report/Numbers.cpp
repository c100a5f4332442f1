#include "report/Numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "core/Errors.h"
#include "core/FormatSettings.h"

namespace quorvel {

namespace {

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A text of 1 to maxDigits ASCII digits as its value; false for any other text.
inline bool ReadPlainDigits(std::string_view text, std::size_t maxDigits, std::uint64_t& value) {
    if (text.empty() || text.size() > maxDigits)
        return false;
    std::uint64_t digits = 0;
    for (const char c : text) {
        if (!IsDigit(c))
            return false;
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    }
    value = digits;
    return true;
}

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decimal values are computed in the x87 80-bit format, as the notation requires.
static_assert(std::numeric_limits<long double>::digits == 64, "long double is not the 80-bit extended format");

// Powers of ten that an 80-bit mantissa (64 bits) holds exactly: 10^27 = 2^27 * 5^27 and 5^27 < 2^64.
constexpr int kExactPowers = 27;
constexpr std::array<long double, kExactPowers + 1> MakePowersOfTen() {
    std::array<long double, kExactPowers + 1> powers{};
    long double p = 1.0L;
    for (auto& power : powers) {
        power = p;
        p *= 10.0L;
    }
    return powers;
}
constexpr auto kPowersOfTen = MakePowersOfTen();

inline long double PowerOfTen(long long exponent) {
    if (exponent <= kExactPowers)
        return kPowersOfTen[static_cast<std::size_t>(exponent)];
    return std::pow(10.0L, static_cast<long double>(exponent));
}

// mantissa * 10^exponent in 80-bit precision; infinity when beyond its range, 0 or a denormal when tiny.
long double ScaleByPowerOfTen(std::uint64_t mantissa, long long exponent) {
    long double value = static_cast<long double>(mantissa);
    if (exponent > 0)
        return value * PowerOfTen(exponent);
    // 10^4900 still fits the 80-bit range (about 1.19E4932); a smaller factor takes two divisions.
    constexpr long long kStep = 4900;
    if (exponent < -kStep) {
        value /= PowerOfTen(kStep);
        exponent += kStep;
    }
    return exponent < 0 ? value / PowerOfTen(-exponent) : value;
}

// The smallest magnitude that rounds to infinity as a double: halfway between DBL_MAX and 2^1024.
constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p1023L;

double ToDouble(long double value) {
    if (std::fabs(value) >= kDoubleOverflow)
        throw EOverflow();
    return static_cast<double>(value);
}

struct ColorName {
    std::string_view Name;
    TColor Value;
};

constexpr std::array<ColorName, 42> kColorNames = {{
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clScrollBar", clSystemColor | 0x00},
    {"clBackground", clSystemColor | 0x01},
    {"clActiveCaption", clSystemColor | 0x02},
    {"clInactiveCaption", clSystemColor | 0x03},
    {"clMenu", clSystemColor | 0x04},
    {"clWindow", clSystemColor | 0x05},
    {"clWindowFrame", clSystemColor | 0x06},
    {"clMenuText", clSystemColor | 0x07},
    {"clWindowText", clSystemColor | 0x08},
    {"clCaptionText", clSystemColor | 0x09},
    {"clActiveBorder", clSystemColor | 0x0A},
    {"clInactiveBorder", clSystemColor | 0x0B},
    {"clAppWorkSpace", clSystemColor | 0x0C},
    {"clHighlight", clSystemColor | 0x0D},
    {"clHighlightText", clSystemColor | 0x0E},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clSystemColor | 0x10},
    {"clGrayText", clSystemColor | 0x11},
    {"clBtnText", clSystemColor | 0x12},
    {"clInactiveCaptionText", clSystemColor | 0x13},
    {"clBtnHighlight", clSystemColor | 0x14},
    {"cl3DDkShadow", clSystemColor | 0x15},
    {"cl3DLight", clSystemColor | 0x16},
    {"clInfoText", clSystemColor | 0x17},
    {"clInfoBk", clSystemColor | 0x18},
    {"clNone", clNone},
}};

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The names as three little-endian words of lower-case letters, zero-padded, with a word mask of the bit
// that tells case apart at each letter: a token matches a name when the token's words, with those bits
// set, equal the name's. Only letters fold; a digit of a name must match exactly. Ordered by length, so
// a token is compared only with the names of its own length.
constexpr std::size_t kNameWords = 3;
constexpr std::size_t kNameWidth = 8 * kNameWords;
constexpr std::uint64_t kCaseBit = 0x20;

struct FoldedName {
    std::uint64_t Words[kNameWords] = {};
    std::uint64_t CaseBits[kNameWords] = {};
    std::size_t Size = 0;
    TColor Value = 0;
};

// By length; within a length clNone first, the colour of most cells in a message.
constexpr bool ComesBefore(const FoldedName& a, const FoldedName& b) {
    if (a.Size != b.Size)
        return a.Size < b.Size;
    return a.Value == clNone && b.Value != clNone;
}

constexpr std::array<FoldedName, kColorNames.size()> MakeFoldedNames() {
    std::array<FoldedName, kColorNames.size()> names{};
    for (std::size_t i = 0; i < kColorNames.size(); ++i) {
        const std::string_view name = kColorNames[i].Name;
        names[i].Size = name.size();
        for (std::size_t j = 0; j < name.size(); ++j) {
            const bool letter = IsAsciiLetter(name[j]);
            const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(name[j])) | (letter ? kCaseBit : 0);
            names[i].Words[j / 8] |= byte << (8 * (j % 8));
            names[i].CaseBits[j / 8] |= (letter ? kCaseBit : 0) << (8 * (j % 8));
        }
        names[i].Value = kColorNames[i].Value;
    }
    for (std::size_t i = 1; i < names.size(); ++i) {
        for (std::size_t j = i; j > 0 && ComesBefore(names[j], names[j - 1]); --j)
            std::swap(names[j - 1], names[j]);
    }
    return names;
}
constexpr auto kFoldedNames = MakeFoldedNames();

// The up to eight characters of the text from the position as a little-endian word, zero-padded,
// without reading past the text.
inline std::uint64_t LoadWord(std::string_view text, std::size_t from) {
    if (from >= text.size())
        return 0;
    const char* p = text.data() + from;
    const std::size_t n = std::min<std::size_t>(text.size() - from, 8);
    const auto load = [p](std::size_t at, std::size_t bytes) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + at, bytes);  // a fixed size each time: a plain load
        return word << (8 * at);
    };
    if (n == 8)
        return load(0, 8);
    // Two loads that overlap where n is below their total; the shared bytes are the same in both.
    if (n >= 4)
        return load(0, 4) | load(n - 4, 4);
    return load(0, 1) | load(n / 2, 1) | load(n - 1, 1);
}

// kFirstOfLength[n] is the position of the first name of length n or more.
constexpr std::array<std::size_t, kNameWidth + 1> MakeFirstOfLength() {
    std::array<std::size_t, kNameWidth + 1> first{};
    for (std::size_t n = 0; n <= kNameWidth; ++n) {
        std::size_t i = 0;
        while (i < kFoldedNames.size() && kFoldedNames[i].Size < n)
            ++i;
        first[n] = i;
    }
    return first;
}
constexpr auto kFirstOfLength = MakeFirstOfLength();
static_assert(kFoldedNames.back().Size < kNameWidth, "a colour name is wider than the table");
static_assert(std::endian::native == std::endian::little, "the name words are little-endian");

}  // namespace

bool TryStrToInt(std::string_view text, int& value) {
    // Most texts are short plain decimals such as the bar sources -1 and 2: at most nine digits, so
    // the rules below would read the same value without a range check.
    const bool minus = !text.empty() && text[0] == '-';
    std::uint64_t digits = 0;
    if (ReadPlainDigits(text.substr(minus ? 1 : 0), 9, digits)) {
        value = minus ? -static_cast<int>(digits) : static_cast<int>(digits);
        return true;
    }

    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    if (i == n)
        return false;

    bool hex = false;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hex = true;
        i += 1;
    } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (hex) {
        if (i == n)
            return false;
        std::uint32_t bits = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0)
                return false;
            if (bits != 0 || digit != 0) {
                if (++significant > 8)
                    return false;
            }
            bits = bits * 16 + static_cast<std::uint32_t>(digit);
        }
        value = static_cast<std::int32_t>(bits);  // $FFFFFFFF is -1
        return true;
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        return false;
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            return false;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (magnitude > limit)
            return false;
    }
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

int StrToInt(std::string_view text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

int StrToIntDef(std::string_view text, int defaultValue) {
    int value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

namespace {

// A text of the decimal notation: sign, integer mantissa and power of ten.
struct DecimalText {
    bool Negative = false;
    std::uint64_t Mantissa = 0;
    long long Exponent = 0;
};

// Reads the decimal notation with the current decimal separator; false when the text breaks it.
bool ScanDecimal(std::string_view text, DecimalText& decimal) {
    const char separator = CurrentFormatSettings().DecimalSeparator;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // The mantissa as an integer of up to 19 significant digits (exact in 64 bits) and a power of
    // ten; further digits only move the exponent, the first of them rounds.
    constexpr int kMaxDigits = 19;
    std::uint64_t mantissa = 0;
    int digits = 0;
    bool rounded = false;
    long long exponent = 0;
    bool hasMantissa = false;
    auto addDigit = [&](int digit, bool fraction) {
        if (mantissa == 0 && digit == 0) {
            if (fraction)
                --exponent;  // a leading zero counts only as a place
        } else if (digits < kMaxDigits) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit);
            ++digits;
            if (fraction)
                --exponent;
        } else {
            if (!rounded && digit >= 5)
                ++mantissa;  // 10^19 still fits 64 bits
            rounded = true;
            if (!fraction)
                ++exponent;
        }
    };
    for (; i < n && IsDigit(text[i]); ++i) {
        hasMantissa = true;
        addDigit(text[i] - '0', false);
    }
    if (i < n && text[i] == separator) {
        hasMantissa = true;
        for (++i; i < n && IsDigit(text[i]); ++i)
            addDigit(text[i] - '0', true);
    }
    if (!hasMantissa)
        return false;

    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        int written = 0;
        // Reading stops once the exponent reaches 500; a digit left over breaks the notation.
        for (; i < n && IsDigit(text[i]) && written < 500; ++i)
            written = written * 10 + (text[i] - '0');
        if (i < n && IsDigit(text[i]))
            return false;
        exponent += negativeExponent ? -written : written;
    }

    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return false;
    decimal = DecimalText{negative, mantissa, exponent};
    return true;
}

// The value in 80-bit precision; false when it is beyond that range.
bool ToExtended(const DecimalText& decimal, long double& value) {
    const long double magnitude = decimal.Mantissa == 0 ? 0.0L : ScaleByPowerOfTen(decimal.Mantissa, decimal.Exponent);
    if (std::isinf(magnitude))
        return false;
    value = decimal.Negative ? -magnitude : magnitude;
    return true;
}

// The value as a double; false when the text breaks the notation, EOverflow beyond a double's range.
bool ReadDouble(std::string_view text, double& value) {
    // A whole number of at most 15 digits, the usual value cell, is below 2^53: exact in both formats.
    std::uint64_t digits = 0;
    if (ReadPlainDigits(text, 15, digits)) {
        value = static_cast<double>(digits);
        return true;
    }
    DecimalText decimal;
    if (!ScanDecimal(text, decimal))
        return false;
    // A whole number of at most 53 bits is exact in both formats: the 80-bit detour gives the same double.
    constexpr std::uint64_t kExactInDouble = std::uint64_t{1} << 53;
    if (decimal.Exponent == 0 && decimal.Mantissa <= kExactInDouble) {
        const auto magnitude = static_cast<double>(decimal.Mantissa);
        value = decimal.Negative ? -magnitude : magnitude;
        return true;
    }
    long double extended = 0.0L;
    if (!ToExtended(decimal, extended))
        return false;
    value = ToDouble(extended);
    return true;
}

}  // namespace

bool TryStrToFloat(std::string_view text, long double& value) {
    DecimalText decimal;
    return ScanDecimal(text, decimal) && ToExtended(decimal, value);
}

double StrToFloat(std::string_view text) {
    double value = 0.0;
    if (!ReadDouble(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

double SafeStrToFloat(std::string_view text, double defaultValue) {
    double value = 0.0;
    return ReadDouble(text, value) ? value : defaultValue;
}

double PercentToFloat(std::string_view text) {
    const std::size_t percent = text.find('%');
    // A "%" in first place cuts nothing, so the text stays no number.
    if (percent != std::string_view::npos && percent >= 1)
        text = text.substr(0, percent);
    return SafeStrToFloat(text, 0.0);
}

bool IdentToColor(std::string_view text, TColor& color) {
    const std::size_t size = text.size();
    if (size >= kNameWidth)
        return false;
    const std::size_t first = kFirstOfLength[size];
    const std::size_t last = kFirstOfLength[size + 1];
    // Every name starts with "cl": numbers and most cell texts stop here.
    if (first == last || (text[0] | kCaseBit) != 'c' || (text[1] | kCaseBit) != 'l')
        return false;
    const std::uint64_t words[kNameWords] = {LoadWord(text, 0), LoadWord(text, 8), LoadWord(text, 16)};
    for (std::size_t i = first; i < last; ++i) {
        const FoldedName& name = kFoldedNames[i];
        if ((words[0] | name.CaseBits[0]) == name.Words[0] && (words[1] | name.CaseBits[1]) == name.Words[1] &&
            (words[2] | name.CaseBits[2]) == name.Words[2]) {
            color = name.Value;
            return true;
        }
    }
    return false;
}

TColor StringToColor(std::string_view text) {
    TColor color = 0;
    if (IdentToColor(text, color))
        return color;
    return StrToInt(text);
}

}  // namespace quorvel
