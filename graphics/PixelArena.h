#pragma once

#include <cstddef>
#include <map>
#include <mutex>

namespace quorvel {

// Memory for the rows of bitmaps: one stretch of address space, reserved at once and backed by the system as
// it is used, with huge pages where the system allows them, handed out first-fit in whole pages. A first
// drawing then costs a few page faults instead of one for every 4 KiB, and the blocks of many bitmaps share
// huge pages instead of each rounding up to one. Huge pages left wholly free go back to the system.
class TPixelArena {
  public:
    static constexpr std::size_t kPage = 4096;
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    // Reserves reserveBytes of address space, none of it backed yet; an arena that cannot reserve hands out
    // nothing.
    explicit TPixelArena(std::size_t reserveBytes);
    ~TPixelArena();
    TPixelArena(const TPixelArena&) = delete;
    TPixelArena& operator=(const TPixelArena&) = delete;

    // The arena that bitmaps draw their rows from.
    static TPixelArena& Shared();

    // A page-aligned block of at least bytes (more than 0), its memory zero or left from earlier blocks; null
    // when no free stretch is large enough.
    void* Allocate(std::size_t bytes);
    // Makes the block newBytes long where it lies, keeping its first bytes; false, changing nothing, when the
    // memory after it is taken. Shrinking always succeeds.
    bool Resize(void* block, std::size_t oldBytes, std::size_t newBytes);
    // Takes the block back; bytes is the length it was given or last resized to.
    void Free(void* block, std::size_t bytes);

    // Bytes handed out now, in whole pages.
    std::size_t UsedBytes() const;
    // The end of the last block handed out, from the arena's start: the most memory it can be holding.
    std::size_t HighWater() const;

  private:
    static std::size_t Pages(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }
    // Adds the stretch to the free ones, joined with its neighbours, and gives back the huge pages it covers.
    void AddFree(std::size_t offset, std::size_t length);

    char* FBase = nullptr;
    std::size_t FSize = 0;
    mutable std::mutex FLock;
    // Free stretches: offset to length, neighbours always joined.
    std::map<std::size_t, std::size_t> FFree;
    std::size_t FUsed = 0;
};

}  // namespace quorvel
