#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The character that a Windows-1252 byte stands for; the five bytes the code page leaves undefined
// stand for the control character of the same code, as on Windows.
char16_t Windows1252ToUnicode(unsigned char byte);

// The Windows-1252 byte of a character, the inverse of Windows1252ToUnicode; nothing for a character that
// the code page lacks.
std::optional<unsigned char> UnicodeToWindows1252(char32_t c);

// The characters of a text received from a sender: UTF-8 when the bytes are valid UTF-8, otherwise
// Windows-1252 (what scoring hosts on Western Windows PCs send), one character per byte. As UTF-16.
std::u16string DecodeText(std::string_view bytes);

// DecodeText as UTF-8.
std::string DecodeTextToUtf8(std::string_view bytes);

}  // namespace quorvel
