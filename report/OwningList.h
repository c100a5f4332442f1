#pragma once

#include <memory>
#include <vector>

#include "platform/Errors.h"

namespace quorvel {

// An ordered list that owns its elements; Clear and the destructor destroy them in list order.
// Every indexed access checks its index and raises "List index out of bounds (%d)".
template <typename T>
class TOwningList {
  public:
    TOwningList() = default;
    TOwningList(const TOwningList&) = delete;
    TOwningList& operator=(const TOwningList&) = delete;
    virtual ~TOwningList() { Clear(); }

    // Number of elements.
    int Count() const { return static_cast<int>(FItems.size()); }

    // Appends an element; the list now owns it. Returns it.
    T* Add(std::unique_ptr<T> item) {
        FItems.push_back(std::move(item));
        return FItems.back().get();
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
    }

  private:
    std::vector<std::unique_ptr<T>> FItems;
};

}  // namespace quorvel
