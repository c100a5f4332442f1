#pragma once

#include <string_view>

#include "core/Color.h"

namespace quorvel {

// The integer notation: leading spaces, then a signed decimal in the 32-bit range, or a hexadecimal
// number of at most 8 significant digits after $, x, X, 0x or 0X (no sign) taken as 32 signed bits.
// Returns false for any other text.
bool TryStrToInt(std::string_view text, int& value);

// Reads the integer notation; raises EConvertError "'%s' is not a valid integer value".
int StrToInt(std::string_view text);

// Reads the integer notation, giving the default for any text that breaks it.
int StrToIntDef(std::string_view text, int defaultValue);

// The decimal notation with the current decimal separator, computed in 80-bit precision.
// Returns false when the text breaks the notation or exceeds the 80-bit range.
bool TryStrToFloat(std::string_view text, long double& value);

// Reads the decimal notation as a double; raises EConvertError "'%s' is not a valid floating point value",
// or EOverflow "Floating point overflow" for a valid value beyond a double's range.
double StrToFloat(std::string_view text);

// StrToFloat, with the default for a text that breaks the notation; the overflow still raises.
double SafeStrToFloat(std::string_view text, double defaultValue);

// SafeStrToFloat(text, 0.0) after cutting the text before its first "%" at the second character or later.
double PercentToFloat(std::string_view text);

// Finds a colour by one of its 42 names, ASCII letters compared without case.
bool IdentToColor(std::string_view text, TColor& color);

// A colour name or the integer notation; raises the integer notation's error.
TColor StringToColor(std::string_view text);

}  // namespace quorvel
