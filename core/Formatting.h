#pragma once

#include <cstddef>
#include <cstdint>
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

// The code of a character: a byte, or a character of a type that tells its code by unicode().
inline std::uint32_t CharCode(char c) {
    return static_cast<unsigned char>(c);
}
template <typename C>
auto CharCode(C c) -> decltype(static_cast<std::uint32_t>(c.unicode())) {
    return c.unicode();
}

// The view without the characters of code 0 to 32 at either end, for any view of characters with data() and size().
template <typename View>
View TrimView(View text) {
    std::size_t begin = 0;
    std::size_t end = static_cast<std::size_t>(text.size());
    while (begin < end && CharCode(text[begin]) <= 32)
        ++begin;
    while (end > begin && CharCode(text[end - 1]) <= 32)
        --end;
    return View(text.data() + begin, end - begin);
}

// The text without the characters of code 0 to 32 at either end.
std::string Trim(std::string_view text);

}  // namespace quorvel
