#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"

namespace quorvel {

// Splits a text into tokens by the comma-text rules: blanks (codes 1 to 32) and single commas
// separate; a token that starts with a double quote runs to the next lone double quote, with
// doubled quotes standing for one. Replaces the contents of tokens.
void SplitCommaText(std::string_view text, std::vector<std::string>& tokens);

// An ordered list of texts whose indexed access is bounds-checked.
class TStringList {
  public:
    TStringList() = default;
    // Splits the text into tokens (the list's CommaText assignment).
    explicit TStringList(std::string_view commaText) { SetCommaText(commaText); }

    // Number of texts.
    int Count() const { return static_cast<int>(FItems.size()); }
    // The text at a position; raises "List index out of bounds (%d)" outside 0 to Count - 1.
    const std::string& Strings(int index) const {
        CheckListIndex(index, Count());
        return FItems[static_cast<std::size_t>(index)];
    }
    // Appends a text.
    void Add(std::string text) { FItems.push_back(std::move(text)); }
    // Empties the list.
    void Clear() { FItems.clear(); }
    // Replaces the contents by the tokens of the text.
    void SetCommaText(std::string_view text) { SplitCommaText(text, FItems); }
    // The texts themselves.
    const std::vector<std::string>& Items() const { return FItems; }

  private:
    std::vector<std::string> FItems;
};

}  // namespace quorvel
