#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/Errors.h"

namespace quorvel {

// An ordered list that owns its elements; Clear and the destructor destroy them in list order.
// Every indexed access checks its index and raises "List index out of bounds (%d)".
//
// ClearForReuse empties the list as Clear does for every reader, but keeps the elements behind its end
// so that AddReused can hand them out again: a report message rebuilds the same kinds of objects as
// the one before, and allocating them afresh each time is most of the cost of a large message.
template <typename T>
class TOwningList {
  public:
    TOwningList() = default;
    TOwningList(const TOwningList&) = delete;
    TOwningList& operator=(const TOwningList&) = delete;
    virtual ~TOwningList() { Clear(); }

    // Number of elements.
    int Count() const { return static_cast<int>(FCount); }

    // Appends an element; the list now owns it. Returns it.
    T* Add(std::unique_ptr<T> item) {
        if (FCount < FItems.size())
            FItems[FCount] = std::move(item);  // destroys the kept element in its place
        else
            FItems.push_back(std::move(item));
        return FItems[FCount++].get();
    }

    // Appends the first element kept by ClearForReuse, exactly as it was left, or a new one made by T's
    // default constructor when none is kept. The caller makes it what it needs. Returns it.
    T* AddReused() {
        if (FCount < FItems.size())
            return FItems[FCount++].get();
        return Add(std::make_unique<T>());
    }

    // The element at a position, 0 to Count - 1.
    T* Items(int index) const {
        CheckListIndex(index, Count());
        return FItems[static_cast<std::size_t>(index)].get();
    }

    // Destroys every element, first to last, then empties the list.
    void Clear() {
        for (auto& item : FItems)
            item.reset();
        FItems.clear();
        FCount = 0;
    }

    // Empties the list but keeps its elements, unchanged, for AddReused.
    void ClearForReuse() noexcept { FCount = 0; }

    // Destroys the elements kept by ClearForReuse that were not added again, and gives back room far
    // beyond Count, so that what a list keeps never outgrows what it holds.
    void ReleaseKept() noexcept {
        FItems.resize(FCount);
        if (FItems.capacity() > 2 * FCount + kSlack)
            FItems.shrink_to_fit();
    }

  private:
    // The pointers a list may keep room for beyond twice its Count.
    static constexpr std::size_t kSlack = 8;
    // The elements: the list's own first, then those kept for reuse.
    std::vector<std::unique_ptr<T>> FItems;
    std::size_t FCount = 0;
};

}  // namespace quorvel
