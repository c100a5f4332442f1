/*
 * Hands out page-rounded blocks from one reserved mapping and keeps the rest as a map of free
 * stretches by offset. Allocate cuts from the lowest stretch that fits, Resize gives up or takes
 * memory at a block's end, and both Free and a shrinking Resize return memory through AddFree,
 * which joins neighbours. Blocks carry no header, so callers must pass the right length back. One
 * lock guards the map and the count of used bytes.
 */
#include "graphics/PixelArena.h"

#include <sys/mman.h>

#include <cstdint>
#include <iterator>

namespace quorvel {

TPixelArena::TPixelArena(std::size_t reserveBytes) {
    const std::size_t size = (reserveBytes + kHugePage - 1) / kHugePage * kHugePage;
    if (size == 0)
        return;
    // One huge page more, to start on a huge-page boundary.
    const std::size_t mapped = size + kHugePage;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return;
    char* start = static_cast<char*>(memory);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                            ~std::uintptr_t(kHugePage - 1));
    if (aligned > start)
        munmap(start, static_cast<std::size_t>(aligned - start));
    // If the mapping starts 1 MiB before a boundary, 1 MiB is cut off in front and the other 1 MiB
    // of the spare huge page here.
    const std::size_t after = mapped - static_cast<std::size_t>(aligned - start) - size;
    if (after > 0)
        munmap(aligned + size, after);
    madvise(aligned, size, MADV_HUGEPAGE);
    FBase = aligned;
    FSize = size;
    FFree.emplace(0, size);
}

TPixelArena::~TPixelArena() {
    if (FBase != nullptr)
        munmap(FBase, FSize);
}

TPixelArena& TPixelArena::Shared() {
    // Address space only: what is used is what the largest screens' panels take, a small part of it. Never
    // destroyed, so that bitmaps that outlive the other statics can still give their rows back.
    static TPixelArena* const arena = new TPixelArena(std::size_t(1) << 30);
    return *arena;
}

void* TPixelArena::Allocate(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    const std::size_t length = Pages(bytes);
    const std::lock_guard<std::mutex> lock(FLock);
    for (auto free = FFree.begin(); free != FFree.end(); ++free) {
        if (free->second < length)
            continue;
        // The offset and the rest are read before erase makes the iterator invalid. A request for
        // 10,000 bytes takes 12,288 from a stretch of 20,480 and leaves 8,192.
        const std::size_t offset = free->first;
        const std::size_t rest = free->second - length;
        FFree.erase(free);
        if (rest > 0)
            FFree.emplace(offset + length, rest);
        FUsed += length;
        return FBase + offset;
    }
    return nullptr;
}

bool TPixelArena::Resize(void* block, std::size_t oldBytes, std::size_t newBytes) {
    const std::size_t oldLength = Pages(oldBytes);
    const std::size_t newLength = Pages(newBytes);
    const std::size_t offset = static_cast<std::size_t>(static_cast<char*>(block) - FBase);
    const std::lock_guard<std::mutex> lock(FLock);
    if (newLength == oldLength)
        return true;
    if (newLength < oldLength) {
        FUsed -= oldLength - newLength;
        AddFree(offset + newLength, oldLength - newLength);
        return true;
    }
    // Free neighbours are always joined, so the one stretch starting at the block's end is all
    // there is to grow into.
    const auto next = FFree.find(offset + oldLength);
    const std::size_t more = newLength - oldLength;
    if (next == FFree.end() || next->second < more)
        return false;
    const std::size_t rest = next->second - more;
    FFree.erase(next);
    if (rest > 0)
        FFree.emplace(offset + newLength, rest);
    FUsed += more;
    return true;
}

void TPixelArena::Free(void* block, std::size_t bytes) {
    if (block == nullptr)
        return;
    const std::size_t length = Pages(bytes);
    const std::lock_guard<std::mutex> lock(FLock);
    FUsed -= length;
    AddFree(static_cast<std::size_t>(static_cast<char*>(block) - FBase), length);
}

// The caller must hold FLock. With 0..4096 and 12288..16384 free, adding 4096..12288 joins first
// the stretch after it, then the one before, and leaves the single stretch 0..16384.
void TPixelArena::AddFree(std::size_t offset, std::size_t length) {
    auto next = FFree.lower_bound(offset);
    if (next != FFree.end() && next->first == offset + length) {
        length += next->second;
        next = FFree.erase(next);
    }
    if (next != FFree.begin()) {
        const auto before = std::prev(next);
        if (before->first + before->second == offset) {
            offset = before->first;
            length += before->second;
            FFree.erase(before);
        }
    }
    FFree.emplace(offset, length);
    // The huge pages lying wholly inside the free stretch go back to the system.
    const std::size_t first = (offset + kHugePage - 1) / kHugePage * kHugePage;
    // Rounding inwards spares blocks that share a huge page: a free stretch from 1 to 5 MiB gives
    // back 2 to 4 MiB. Inside one huge page last can fall below first, hence the test before the
    // subtraction.
    const std::size_t last = (offset + length) / kHugePage * kHugePage;
    if (last > first)
        madvise(FBase + first, last - first, MADV_DONTNEED);
}

std::size_t TPixelArena::UsedBytes() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FUsed;
}

std::size_t TPixelArena::HighWater() const {
    const std::lock_guard<std::mutex> lock(FLock);
    // No free stretch means a full arena, or one that reserved nothing, whose FSize is 0.
    if (FFree.empty())
        return FSize;
    const auto last = std::prev(FFree.end());
    return last->first + last->second == FSize ? last->first : FSize;
}

}  // namespace quorvel
