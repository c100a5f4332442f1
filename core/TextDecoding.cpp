/*
 * Turns received bytes into text by trying strict UTF-8 first and, when even one sequence is
 * malformed, reading the whole input as Windows-1252 instead. The same sequence decoder serves the
 * validity check and the UTF-16 conversion, so the two cannot disagree about what is valid. One
 * table covers the part of the code page that differs from Latin-1: it is indexed to decode and
 * searched to encode. Empty input counts as valid UTF-8 and gives empty text.
 */
#include "core/TextDecoding.h"

#include <array>

namespace quorvel {

namespace {

// 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes one UTF-8 sequence at i; returns false when it is malformed.
bool NextCodePoint(std::string_view bytes, std::size_t& i, char32_t& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        codePoint = lead;
        ++i;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        min = 0x10000;
    } else {
        // Continuation bytes (0x80 to 0xBF) cannot lead, 0xC0 and 0xC1 would only start overlong
        // forms, and 0xF5 upwards would exceed U+10FFFF.
        return false;
    }
    // Must come before the loop, which reads the following bytes without a bounds check. On every
    // failure i stays where it was.
    if (i + static_cast<std::size_t>(length) > bytes.size())
        return false;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + static_cast<std::size_t>(k));
        if ((next & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Catches what the lead byte alone lets through: E0 80 80 gives 0, below min; ED A0 80 gives
    // the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    i += static_cast<std::size_t>(length);
    return true;
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // Splits the remaining 20 bits into a surrogate pair: U+1F600 leaves 0xF600, which gives
        // 0xD83D and 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Needs c below 0x10000, as three bytes is the longest form written. The code page's characters
// end at 0x2122.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    char32_t c = 0;
    while (i < bytes.size()) {
        if (!NextCodePoint(bytes, i, c))
            return false;
    }
    return true;
}

char16_t Windows1252ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
}

std::optional<unsigned char> UnicodeToWindows1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    // The undefined bytes hold their own code in the table, so 0x81 is found here and maps back to
    // 0x81.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

std::u16string DecodeText(std::string_view bytes) {
    std::u16string result;
    result.reserve(bytes.size());
    if (IsValidUtf8(bytes)) {
        std::size_t i = 0;
        char32_t c = 0;
        while (i < bytes.size()) {
            // The result needs no check: IsValidUtf8 has walked the same bytes, so each call
            // succeeds and advances i.
            NextCodePoint(bytes, i, c);
            AppendUtf16(result, c);
        }
    } else {
        for (const char b : bytes)
            result.push_back(Windows1252ToUnicode(static_cast<unsigned char>(b)));
    }
    return result;
}

std::string DecodeTextToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string result;
    // Enough for Latin-1 characters; those of three bytes, such as U+20AC, may make the string
    // grow.
    result.reserve(bytes.size() * 2);
    for (const char b : bytes)
        AppendUtf8(result, Windows1252ToUnicode(static_cast<unsigned char>(b)));
    return result;
}

}  // namespace quorvel
