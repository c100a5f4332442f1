#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The number formats the drawing asks for.
enum TFloatFormat {
    // Fixed or scientific notation, whichever is shorter, with trailing zeros dropped.
    ffGeneral,
    // Fixed notation with thousands separators.
    ffNumber,
};

// Formats a value with the current decimal and thousands separators. ffGeneral: at most precision
// significant digits, scientific ("1.5E20", "1E-5") when the value has more integer digits than that or
// is below 0.0001, with at least digits exponent digits. ffNumber: rounded to digits decimals with halves
// away from zero ("-1,235" for -1234.5 and 0 digits); a magnitude of 10^precision or more falls back to
// ffGeneral. Infinities and NaN give "INF", "-INF" and "NAN".
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);

// FloatToStrF(value, ffGeneral, 15, 0): the text that reads back as the value to 15 significant digits.
std::string FloatToStr(double value);

// The text without the characters of code 0 to 32 at either end.
std::string Trim(std::string_view text);

}  // namespace quorvel
