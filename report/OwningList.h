#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/Errors.h"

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
    T* Add(std::unique_ptr<T> item) { return FItems.emplace_back(std::move(item)).get(); }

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
