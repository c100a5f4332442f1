#include "report/CommaText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Errors.h"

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

inline const char* SkipBlanks(const char* p, const char* end) {
    while (p != end && IsBlank(*p))
        ++p;
    return p;
}

#if defined(__SSE2__)
// Byte masks of sixteen characters from p: blanks, and blanks or commas.
struct TStops16 {
    __m128i Blanks;
    __m128i Stops;
};

inline TStops16 Stops16(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i atMostSpace = _mm_cmpeq_epi8(_mm_max_epu8(bytes, space), space);  // unsigned <= 32
    const __m128i blanks = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()), atMostSpace);
    return {blanks, _mm_or_si128(blanks, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')))};
}

inline std::uint64_t BitMask16(__m128i bytes) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bytes)));
}
#endif

// The end of a plain token: the first comma or blank from p, or the end of the text.
inline const char* PlainTokenEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time for a long token.
    while (end - p >= 16) {
        const auto stops = static_cast<unsigned>(BitMask16(Stops16(p).Stops));
        if (stops != 0)
            return p + __builtin_ctz(stops);
        p += 16;
    }
#endif
    while (p != end && *p != ',' && !IsBlank(*p))
        ++p;
    return p;
}

// Passes the separator that follows a token: blanks, then at most one comma and the blanks after it.
// Returns the start of the next token or the end.
inline const char* SkipSeparator(const char* p, const char* end) {
    p = SkipBlanks(p, end);
    if (p != end && *p == ',')
        p = SkipBlanks(p + 1, end);
    return p;
}

// Reads the token at p, which is not at the end nor on a blank, and the separator after it; returns
// the position of the next token or the end.
inline const char* ScanToken(const char* p, const char* end, TCommaToken& token) {
    if (*p == '"') {
        const char* start = ++p;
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
        token.Raw = std::string_view(start, static_cast<std::size_t>(p - start));
        token.Doubled = doubled;
        if (p != end)
            ++p;  // the closing quote
    } else {
        // A plain token; empty when it starts at a comma.
        const char* start = p;
        p = PlainTokenEnd(p, end);
        token.Raw = std::string_view(start, static_cast<std::size_t>(p - start));
        token.Doubled = false;
    }
    return SkipSeparator(p, end);
}

// Takes every doubled quote of a token's raw characters once, in place; returns the new size. In the
// raw characters of a token every quote is the first of a pair.
std::size_t CollapseDoubledQuotes(char* text, std::size_t size) {
    char* out = text;
    for (std::size_t i = 0; i < size; ++i) {
        *out++ = text[i];
        if (text[i] == '"')
            ++i;
    }
    return static_cast<std::size_t>(out - text);
}

std::size_t CountCommas(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t commas = 0;
#if defined(__SSE2__)
    // Per byte lane, a counter that each comma lowers by one (a match is -1); summed before it can wrap.
    const __m128i comma = _mm_set1_epi8(',');
    while (end - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, comma));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        commas += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    return commas + static_cast<std::size_t>(std::count(p, end, ','));
}

// Room for the tokens of a text that are separated by commas, the usual case, in one allocation.
template <typename List>
void ReserveForCommas(std::string_view text, List& list) {
    const std::size_t commas = CountCommas(text);
    if (list.capacity() < commas + 1)
        list.reserve(commas + 1);
}

}  // namespace

TCommaScanner::TCommaScanner(std::string_view text)
    : FPos(SkipBlanks(text.data(), text.data() + text.size())), FEnd(text.data() + text.size()) {}

bool TCommaScanner::Next(TCommaToken& token) {
    if (FPos == FEnd)
        return false;
    FPos = ScanToken(FPos, FEnd, token);
    return true;
}

void AssignToken(std::string& target, const TCommaToken& token) {
    target.assign(token.Raw);
    if (token.Doubled)
        target.resize(CollapseDoubledQuotes(target.data(), target.size()));
}

void SplitCommaText(std::string_view text, std::vector<std::string>& tokens) {
    ReserveForCommas(text, tokens);
    std::size_t count = 0;
    TCommaScanner scanner(text);
    TCommaToken token;
    while (scanner.Next(token)) {
        // Over the string already there when the list is reused, so its buffer is kept.
        if (count == tokens.size())
            tokens.emplace_back();
        AssignToken(tokens[count], token);
        ++count;
    }
    tokens.resize(count);
}

void TStringList::Add(std::string_view text) {
    const std::size_t begin = FChars.size();
    FChars.append(text);
    FSpans.push_back({begin, text.size()});
}

void TStringList::Clear() noexcept {
    FChars.clear();
    FSpans.clear();
}

#if defined(__SSE2__)
const char* TStringList::SplitBlock(const char* p, const char* end) {
    // Bit i stands for the character at p + i.
    std::uint64_t blanks = 0;
    std::uint64_t stops = 0;
    std::uint64_t quotes = 0;
    for (int i = 0; i < 4; ++i) {
        const TStops16 masks = Stops16(p + 16 * i);
        blanks |= BitMask16(masks.Blanks) << (16 * i);
        stops |= BitMask16(masks.Stops) << (16 * i);
        quotes |=
            BitMask16(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), _mm_set1_epi8('"')))
            << (16 * i);
    }
    const std::uint64_t commas = stops & ~blanks;
    const auto base = static_cast<std::size_t>(p - FChars.data());
    unsigned pos = 0;
    while (pos < kBlock) {
        // Up to the next blank or quote, each comma ends a token and the next starts right after it;
        // that next start must lie before the blank or quote, which the general step below handles.
        const std::uint64_t special = (blanks | quotes) >> pos;
        const unsigned limit = special == 0 ? kBlock : pos + static_cast<unsigned>(__builtin_ctzll(special));
        if (limit > pos + 1) {
            std::uint64_t run = (commas >> pos << pos) & ((std::uint64_t{1} << (limit - 1)) - 1);
            while (run != 0) {
                const auto comma = static_cast<unsigned>(__builtin_ctzll(run));
                FSpans.push_back({base + pos, comma - pos});
                pos = comma + 1;
                run &= run - 1;
            }
        }

        // One token by the general rules: stop at a quoted token or a plain one that runs past the block.
        const std::uint64_t ahead = stops >> pos;
        if (p[pos] == '"' || ahead == 0)
            break;
        const unsigned stop = pos + static_cast<unsigned>(__builtin_ctzll(ahead));
        FSpans.push_back({base + pos, stop - pos});
        if (stop + 1 < kBlock && ((commas >> stop) & 1) != 0 && ((blanks >> (stop + 1)) & 1) == 0) {
            pos = stop + 1;
        } else {
            pos = static_cast<unsigned>(SkipSeparator(p + stop, end) - p);
        }
    }
    return p + pos;
}
#endif

void TStringList::SetCommaText(std::string_view text) {
    // The tokens are cut from a copy of the text; only a token with doubled quotes is rewritten, in its place.
    FSpans.clear();
    FChars.assign(text);
    ReserveForCommas(FChars, FSpans);
    char* const base = FChars.data();
    const char* const end = base + FChars.size();
    const char* p = SkipBlanks(base, end);
    TCommaToken token;
    while (p != end) {
#if defined(__SSE2__)
        // Whole blocks of plain tokens go by bit masks; a quoted or long token and the tail one by one.
        if (end - p >= static_cast<std::ptrdiff_t>(kBlock)) {
            const char* next = SplitBlock(p, end);
            if (next != p) {
                p = next;
                continue;
            }
        }
#endif
        p = ScanToken(p, end, token);
        const auto begin = static_cast<std::size_t>(token.Raw.data() - base);
        std::size_t size = token.Raw.size();
        if (token.Doubled)
            size = CollapseDoubledQuotes(base + begin, size);
        FSpans.push_back({begin, size});
    }
}

std::vector<std::string> TStringList::Items() const {
    std::vector<std::string> items;
    items.reserve(FSpans.size());
    for (int i = 0; i < Count(); ++i)
        items.emplace_back(Strings(i));
    return items;
}

}  // namespace quorvel
