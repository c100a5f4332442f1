#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.h"

namespace quorvel {

// One token as the comma-text scan finds it: its characters as they stand in the text (for a quoted
// token, those between its quotes) and whether it holds doubled quotes, each of which stands for one.
struct TCommaToken {
    std::string_view Raw;
    bool Doubled = false;
};

// Reads the tokens of a text one by one, by the comma-text rules: blanks (codes 1 to 32) and single
// commas separate; a token that starts with a double quote runs to the next lone double quote, with
// doubled quotes standing for one. The text must outlive the scanner.
class TCommaScanner {
  public:
    // Starts before the first token of the text.
    explicit TCommaScanner(std::string_view text);
    // Finds the next token; false at the end of the text.
    bool Next(TCommaToken& token);

  private:
    const char* FPos;
    const char* FEnd;
};

// Makes the target the token's text, each doubled quote taken once; the target's storage is reused.
void AssignToken(std::string& target, const TCommaToken& token);

// An ordered list of texts whose indexed access is bounds-checked. The texts lie in one block of
// storage, which the list keeps when it is emptied or refilled.
class TStringList {
  public:
    TStringList() = default;
    // Splits the text into tokens (the list's CommaText assignment).
    explicit TStringList(std::string_view commaText) { SetCommaText(commaText); }

    // Number of texts.
    int Count() const { return static_cast<int>(FSpans.size()); }
    // The text at a position, valid until the list changes; raises "List index out of bounds (%d)"
    // outside 0 to Count - 1.
    std::string_view Strings(int index) const {
        CheckListIndex(index, Count());
        const TSpan& span = FSpans[static_cast<std::size_t>(index)];
        return {FChars.data() + span.Begin, span.Size};
    }
    // Appends a text.
    void Add(std::string_view text);
    // Empties the list.
    void Clear() noexcept;
    // Replaces the contents by the tokens of the text.
    void SetCommaText(std::string_view text);
    // Copies of the texts, in order.
    std::vector<std::string> Items() const;

  private:
    // Where a text lies in FChars.
    struct TSpan {
        std::size_t Begin;
        std::size_t Size;
    };
    std::string FChars;
    std::vector<TSpan> FSpans;
};

}  // namespace quorvel
