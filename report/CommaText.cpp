#include "report/CommaText.h"

#include <cstddef>

#include "platform/Errors.h"

namespace quorvel {

namespace {

// Codes 1 to 32: the space and every control character. Code 0 is an ordinary character.
inline bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

// Stores a token at position count, reusing the string already there so that splitting into the
// same list again allocates nothing for tokens that fit the strings' buffers.
inline std::string& NextToken(std::vector<std::string>& tokens, std::size_t& count) {
    if (count == tokens.size())
        tokens.emplace_back();
    return tokens[count++];
}

}  // namespace

void SplitCommaText(std::string_view text, std::vector<std::string>& tokens) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t count = 0;

    while (p != end && IsBlank(*p))
        ++p;
    while (p != end) {
        std::string& token = NextToken(tokens, count);
        if (*p == '"') {
            ++p;
            token.clear();
            // Copy runs between double quotes; a doubled quote stands for one, a lone one closes.
            for (;;) {
                const char* start = p;
                while (p != end && *p != '"')
                    ++p;
                token.append(start, static_cast<std::size_t>(p - start));
                if (p == end)
                    break;  // no closing quote: the token runs to the end
                ++p;
                if (p != end && *p == '"') {
                    token.push_back('"');
                    ++p;
                } else {
                    break;
                }
            }
        } else {
            const char* start = p;
            while (p != end && *p != ',' && !IsBlank(*p))
                ++p;
            token.assign(start, static_cast<std::size_t>(p - start));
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

const std::string& TStringList::Strings(int index) const {
    CheckListIndex(index, Count());
    return FItems[static_cast<std::size_t>(index)];
}

}  // namespace quorvel
