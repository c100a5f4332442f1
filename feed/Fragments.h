#pragma once

#include <locale.h>
#include <array>
#include <string>
#include <string_view>

namespace quorvel {

// The order of the fragment sort: whole texts compared with letters folded to lower case, by the
// collation of the user's default locale, or by bytes where that locale cannot be had.
class TFragmentCollator {
  public:
    TFragmentCollator();
    ~TFragmentCollator();
    TFragmentCollator(const TFragmentCollator&) = delete;
    TFragmentCollator& operator=(const TFragmentCollator&) = delete;

    // Negative, zero or positive as text a comes before, with or after text b.
    int Compare(std::string_view a, std::string_view b) const;

  private:
    void Fold(std::string_view text, std::string& folded) const;

    locale_t FLocale = nullptr;
    // Reused for the folded texts, so that a comparison allocates nothing once they have grown.
    mutable std::string FFoldedA;
    mutable std::string FFoldedB;
};

// The fragments collected since the last end marker. Only the fragment that the sort would use is
// kept for each number, so fragments whose end marker never comes cannot use up memory.
class TFragmentStore {
  public:
    static constexpr int MaxFragments = 100;

    // Takes a fragment text: two ASCII digits, then its payload. Of two fragments with one number the one
    // that comes first in the collator's order is kept; on a tie (texts differing in letter case only, or
    // identical) the earlier stays.
    void Add(std::string_view text);
    // The payloads of the kept fragments in ascending fragment number, joined with nothing between them.
    std::string Join() const;
    // Forgets every fragment.
    void Clear() noexcept;
    // Number of fragment numbers held.
    int Count() const { return FCount; }
    // The kept text of a fragment number, or nullptr.
    const std::string* Fragment(int number) const;

  private:
    struct TSlot {
        bool FHeld = false;
        std::string FText;
    };
    TFragmentCollator FCollator;
    std::array<TSlot, MaxFragments> FSlots;
    int FCount = 0;
};

}  // namespace quorvel
