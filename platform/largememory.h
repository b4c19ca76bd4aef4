#pragma once

#include <cstddef>

// Memory of its own mapping, zeroed, for what grows to megabytes and is written once (a run's kept
// steps, a page held in memory). A block of 2 MiB or more is a whole number of huge pages (2 MiB
// on x86-64), aligned to them, and the system is asked to back it with them where it can: it then
// takes one page fault per huge page rather than one per 4 KiB. Its Size() may be more than was
// asked. Memory is taken as it is written. Throws std::bad_alloc when there is no memory for it.
class TLargeBlock
{
public:
    TLargeBlock() = default;
    explicit TLargeBlock(std::size_t size);
    ~TLargeBlock();
    TLargeBlock(TLargeBlock &&other) noexcept;
    TLargeBlock &operator=(TLargeBlock &&other) noexcept;
    TLargeBlock(const TLargeBlock &) = delete;
    TLargeBlock &operator=(const TLargeBlock &) = delete;

    // Makes the block at least size bytes long, as a new block of that size would be, keeping
    // what it holds; its Data() may change. The pages written so far are moved, not copied.
    void Grow(std::size_t size);

    void *Data() const { return FData; }
    std::size_t Size() const { return FSize; }

private:
    void *FData = nullptr;
    std::size_t FSize = 0;
};
