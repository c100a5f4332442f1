#include "report/CommaText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/Errors.h"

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

// The end of a plain token: the first comma or blank from p, or the end of the text.
inline const char* PlainTokenEnd(const char* p, const char* end) {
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

void TStringList::Add(std::string_view text) {
    const std::size_t begin = FChars.size();
    FChars.append(text);
    FSpans.push_back({begin, text.size()});
}

void TStringList::Clear() noexcept {
    FChars.clear();
    FSpans.clear();
}

void TStringList::SetCommaText(std::string_view text) {
    // The tokens are cut from a copy of the text; only a token with doubled quotes is rewritten, in its place.
    FSpans.clear();
    FChars.assign(text);
    // Room for the tokens in one allocation when commas separate them, the usual case.
    FSpans.reserve(static_cast<std::size_t>(std::count(FChars.begin(), FChars.end(), ',')) + 1);
    TCommaScanner scanner(FChars);
    TCommaToken token;
    while (scanner.Next(token)) {
        const auto begin = static_cast<std::size_t>(token.Raw.data() - FChars.data());
        std::size_t size = token.Raw.size();
        if (token.Doubled)
            size = CollapseDoubledQuotes(FChars.data() + begin, size);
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
