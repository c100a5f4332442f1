#include "report/CommaText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/Errors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

// Codes 1 to 32: the space and every control character. Code 0 is an ordinary character.
inline bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

// The end of a plain token: the first comma or blank from p, or the end of the text.
inline const char* PlainTokenEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: a message is mostly plain tokens, so this is the splitter's main loop.
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i atMostSpace = _mm_cmpeq_epi8(_mm_max_epu8(bytes, space), space);  // unsigned <= 32
        const __m128i blank = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, zero), atMostSpace);
        const int stops = _mm_movemask_epi8(_mm_or_si128(blank, _mm_cmpeq_epi8(bytes, comma)));
        if (stops != 0)
            return p + __builtin_ctz(static_cast<unsigned>(stops));
        p += 16;
    }
#endif
    while (p != end && *p != ',' && !IsBlank(*p))
        ++p;
    return p;
}

// Writes the token at position count: over the string already there when the list is reused (its
// buffer is kept), else constructed in place. Short tokens fit the strings' own buffers.
inline void PutToken(std::vector<std::string>& tokens, std::size_t& count, const char* text, std::size_t size) {
    if (count < tokens.size())
        tokens[count].assign(text, size);
    else
        tokens.emplace_back(text, size);
    ++count;
}

// Reads a quoted token from just after its opening quote; returns the position after the closing
// quote, or the end when there is none.
const char* QuotedToken(const char* p, const char* end, std::vector<std::string>& tokens, std::size_t& count) {
    const char* start = p;
    bool doubled = false;
    for (;;) {
        const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (quote == nullptr) {
            p = end;
            break;
        }
        if (quote + 1 != end && quote[1] == '"') {
            doubled = true;
            p = quote + 2;
            continue;
        }
        p = quote;
        break;
    }
    if (!doubled) {
        PutToken(tokens, count, start, static_cast<std::size_t>(p - start));
    } else {
        // Two quotes in a row stand for one.
        std::string token;
        token.reserve(static_cast<std::size_t>(p - start));
        for (const char* q = start; q != p; ++q) {
            token.push_back(*q);
            if (*q == '"')
                ++q;
        }
        if (count < tokens.size())
            tokens[count] = std::move(token);
        else
            tokens.push_back(std::move(token));
        ++count;
    }
    return p == end ? end : p + 1;
}

}  // namespace

void SplitCommaText(std::string_view text, std::vector<std::string>& tokens) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t count = 0;
    // Most tokens of a message end at a comma: one allocation for the list, not a doubling chain.
    const auto commas = static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
    if (tokens.capacity() < commas + 1)
        tokens.reserve(commas + 1);

    while (p != end && IsBlank(*p))
        ++p;
    while (p != end) {
        if (*p == '"') {
            p = QuotedToken(p + 1, end, tokens, count);
        } else {
            // A plain token; empty when it starts at a comma.
            const char* start = p;
            p = PlainTokenEnd(p, end);
            PutToken(tokens, count, start, static_cast<std::size_t>(p - start));
        }
        while (p != end && IsBlank(*p))
            ++p;
        if (p != end && *p == ',') {
            ++p;
            while (p != end && IsBlank(*p))
                ++p;
        }
    }
    tokens.resize(count);
}

}  // namespace quorvel
