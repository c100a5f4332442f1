/*
 * Collects numbered text fragments per sender until they are joined into one message.
 * TSenderFragments picks or makes the sender's store, and that store checks for a pause, then for
 * a duplicate or a conflicting number, before it keeps the text. Looking a sender up also makes it
 * the chosen one, and Join and Clear act on the chosen store, so the lookup has to come first.
 * Dropping a fragment only unmarks its slot, so the strings' storage is reused.
 */
#include "feed/Fragments.h"

#include <utility>

namespace quorvel {

namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void TFragmentStore::Add(std::string_view text, TReceiveTime received) {
    // Text without two leading digits returns before FLastArrival is touched, so it neither ends a
    // message nor bridges a pause. Two digits alone are accepted as an empty payload.
    if (text.size() < 2 || !IsAsciiDigit(text[0]) || !IsAsciiDigit(text[1]))
        return;
    // "07abc" gives 0 * 10 + 7 = 7; two digits reach 99 at most, so the number always fits FSlots.
    const int number = (text[0] - '0') * 10 + (text[1] - '0');
    // Fragments below this one that a pause took were the beginning of its message.
    if (const int lowest = DropAfterPause(received); lowest < MaxFragments)
        FIncomplete = number > lowest;
    TSlot& slot = FSlots[number];
    if (slot.FHeld) {
        if (slot.FText == text) {
            ++FDuplicates;
            return;
        }
        // This slot is dropped too, which keeps FCount right when it is raised again below. With
        // 00, 01 and 02 held, a different 01 drops two and leaves 00 in place.
        FDiscarded += static_cast<std::uint64_t>(DropFrom(number));
        // Nothing held below it: a new message begins.
        if (FCount == 0)
            FIncomplete = false;
    }
    slot.FHeld = true;
    slot.FText.assign(text);
    ++FCount;
}

void TFragmentStore::End(TReceiveTime received) {
    if (DropAfterPause(received) < MaxFragments)
        FIncomplete = true;
}

int TFragmentStore::DropAfterPause(TReceiveTime received) {
    // Compared before FLastArrival is overwritten. A gap of exactly FeedPause counts as a pause.
    const bool pause = FCount > 0 && received - FLastArrival >= FeedPause;
    FLastArrival = received;
    if (!pause)
        return MaxFragments;
    int lowest = 0;
    // Needs no bound: a pause implies FCount > 0, so some slot is held.
    while (!FSlots[lowest].FHeld)
        ++lowest;
    FDiscarded += static_cast<std::uint64_t>(DropFrom(lowest));
    // With 00 and 01 held and 02 coming after a pause, this is 0, and Add marks the message
    // incomplete since 2 > 0. Had a new 00 come instead, 0 > 0 is false and the message begins
    // whole.
    return lowest;
}

int TFragmentStore::DropFrom(int number) noexcept {
    int dropped = 0;
    for (int i = number; i < MaxFragments && FCount > 0; ++i) {
        if (FSlots[i].FHeld) {
            FSlots[i].FHeld = false;
            --FCount;
            ++dropped;
        }
    }
    return dropped;
}

std::size_t TFragmentStore::PayloadBytes() const {
    std::size_t length = 0;
    for (const TSlot& slot : FSlots) {
        // Add keeps no text shorter than its two digits, so the subtraction cannot wrap.
        if (slot.FHeld)
            length += slot.FText.size() - 2;
    }
    return length;
}

const std::string& TFragmentStore::Join() {
    FJoined.clear();
    FJoined.reserve(PayloadBytes());
    for (const TSlot& slot : FSlots) {
        if (slot.FHeld)
            FJoined.append(slot.FText, 2);
    }
    return FJoined;
}

void TFragmentStore::Clear() noexcept {
    // The returned count is ignored on purpose, as these are not discards. FLastArrival stays, so
    // Of can still rank an emptied store by age.
    DropFrom(0);
    FIncomplete = false;
}

const std::string* TFragmentStore::Fragment(int number) const {
    if (number < 0 || number >= MaxFragments || !FSlots[number].FHeld)
        return nullptr;
    return &FSlots[number].FText;
}

void TSenderFragments::Add(std::string_view text, TReceiveTime received, const TIpAddress& sender) {
    Of(sender).Add(text, received);
}

TFragmentStore* TSenderFragments::Find(const TIpAddress& sender) {
    if (FChosen != nullptr && FChosen->Address == sender)
        return &FChosen->Store;
    for (const std::unique_ptr<TSender>& held : FSenders) {
        if (held->Address == sender) {
            FChosen = held.get();
            return &FChosen->Store;
        }
    }
    // A miss leaves the earlier choice in place.
    return nullptr;
}

TFragmentStore& TSenderFragments::Of(const TIpAddress& sender) {
    if (TFragmentStore* store = Find(sender))
        return *store;
    TSender* oldest = nullptr;
    if (static_cast<int>(FSenders.size()) < MaxSenders) {
        FSenders.push_back(std::make_unique<TSender>());
        oldest = FSenders.back().get();
    } else {
        // Empty stores go first, then the one heard from longest ago.
        const auto age = [](const TSender& s) { return std::pair(s.Store.Count() > 0, s.Store.LastArrival()); };
        for (const std::unique_ptr<TSender>& held : FSenders) {
            if (oldest == nullptr || age(*held) < age(*oldest))
                oldest = held.get();
        }
        // Counted before Clear, which empties the store without adding to its own discards. The
        // store's earlier totals survive its change of sender, so the sums over all senders never
        // go down.
        FEvicted += static_cast<std::uint64_t>(oldest->Store.Count());
        oldest->Store.Clear();
    }
    oldest->Address = sender;
    FChosen = oldest;
    return FChosen->Store;
}

const std::string& TSenderFragments::Join() {
    static const std::string none;
    return FChosen != nullptr ? FChosen->Store.Join() : none;
}

void TSenderFragments::Clear() noexcept {
    if (FChosen != nullptr)
        FChosen->Store.Clear();
}

int TSenderFragments::Count() const {
    int count = 0;
    for (const std::unique_ptr<TSender>& held : FSenders)
        count += held->Store.Count();
    return count;
}

int TSenderFragments::Senders() const {
    int senders = 0;
    for (const std::unique_ptr<TSender>& held : FSenders)
        senders += held->Store.Count() > 0 ? 1 : 0;
    return senders;
}

std::uint64_t TSenderFragments::Discarded() const {
    std::uint64_t discarded = FEvicted;
    for (const std::unique_ptr<TSender>& held : FSenders)
        discarded += held->Store.Discarded();
    return discarded;
}

std::uint64_t TSenderFragments::Duplicates() const {
    std::uint64_t duplicates = 0;
    for (const std::unique_ptr<TSender>& held : FSenders)
        duplicates += held->Store.Duplicates();
    return duplicates;
}

}  // namespace quorvel
