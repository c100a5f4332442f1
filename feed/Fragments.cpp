#include "feed/Fragments.h"

namespace quorvel {

namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void TFragmentStore::Add(std::string_view text) {
    if (text.size() < 2 || !IsAsciiDigit(text[0]) || !IsAsciiDigit(text[1]))
        return;
    const int number = (text[0] - '0') * 10 + (text[1] - '0');
    if (FSlots[number].FHeld)
        DropFrom(number);
    TSlot& slot = FSlots[number];
    slot.FHeld = true;
    slot.FText.assign(text);
    ++FCount;
}

void TFragmentStore::DropFrom(int number) noexcept {
    for (int i = number; i < MaxFragments; ++i) {
        if (FSlots[i].FHeld) {
            FSlots[i].FHeld = false;
            --FCount;
        }
    }
}

const std::string& TFragmentStore::Join() {
    std::size_t length = 0;
    for (const TSlot& slot : FSlots) {
        if (slot.FHeld)
            length += slot.FText.size() - 2;
    }
    FJoined.clear();
    FJoined.reserve(length);
    for (const TSlot& slot : FSlots) {
        if (slot.FHeld)
            FJoined.append(slot.FText, 2);
    }
    return FJoined;
}

void TFragmentStore::Clear() noexcept {
    DropFrom(0);
}

const std::string* TFragmentStore::Fragment(int number) const {
    if (number < 0 || number >= MaxFragments || !FSlots[number].FHeld)
        return nullptr;
    return &FSlots[number].FText;
}

}  // namespace quorvel
