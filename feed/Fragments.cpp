#include "feed/Fragments.h"

#include <cctype>
#include <cstring>

namespace quorvel {

namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

TFragmentCollator::TFragmentCollator() {
    // The user's locale, read once: the collation and the letter case it uses.
    FLocale = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", nullptr);
}

TFragmentCollator::~TFragmentCollator() {
    if (FLocale != nullptr)
        freelocale(FLocale);
}

void TFragmentCollator::Fold(std::string_view text, std::string& folded) const {
    folded.assign(text);
    for (char& c : folded) {
        const int byte = static_cast<unsigned char>(c);
        c = static_cast<char>(FLocale != nullptr ? tolower_l(byte, FLocale) : std::tolower(byte));
    }
}

int TFragmentCollator::Compare(std::string_view a, std::string_view b) const {
    if (a == b)
        return 0;
    Fold(a, FFoldedA);
    Fold(b, FFoldedB);
    if (FFoldedA == FFoldedB)
        return 0;
    if (FLocale != nullptr)
        return strcoll_l(FFoldedA.c_str(), FFoldedB.c_str(), FLocale);
    return FFoldedA.compare(FFoldedB);
}

void TFragmentStore::Add(std::string_view text) {
    if (text.size() < 2 || !IsAsciiDigit(text[0]) || !IsAsciiDigit(text[1]))
        return;
    TSlot& slot = FSlots[(text[0] - '0') * 10 + (text[1] - '0')];
    if (slot.FHeld && FCollator.Compare(text, slot.FText) >= 0)
        return;
    if (!slot.FHeld)
        ++FCount;
    slot.FHeld = true;
    slot.FText.assign(text);
}

std::string TFragmentStore::Join() const {
    std::size_t length = 0;
    for (const TSlot& slot : FSlots) {
        if (slot.FHeld)
            length += slot.FText.size() - 2;
    }
    std::string joined;
    joined.reserve(length);
    for (const TSlot& slot : FSlots) {
        if (slot.FHeld)
            joined.append(slot.FText, 2);
    }
    return joined;
}

void TFragmentStore::Clear() noexcept {
    for (TSlot& slot : FSlots) {
        slot.FHeld = false;
        slot.FText.clear();
    }
    FCount = 0;
}

const std::string* TFragmentStore::Fragment(int number) const {
    if (number < 0 || number >= MaxFragments || !FSlots[number].FHeld)
        return nullptr;
    return &FSlots[number].FText;
}

}  // namespace quorvel
