#pragma once

#include <cstddef>

// Asks the system to back the memory of a large block that is about to be written with huge pages
// (2 MiB on x86-64) where it can: a page of many megabytes held in memory then takes one page fault
// per huge page rather than one per 4 KiB. Only the huge pages that lie wholly within
// [data, data + size) are asked for; a smaller block is left as it is. Nothing changes where the
// system has no such pages or declines. The block's mapping is split where the advice begins and
// ends: a block that realloc() may move must not be given.
void AdviseLargeBlock(void *data, std::size_t size);

// Memory of its own mapping, zeroed, for what grows to megabytes and is written once (a run's kept
// steps, a page held in memory): a block of 2 MiB or more is a whole number of huge pages, aligned
// to them and backed by them as above, and its Size() may be more than was asked. Memory is taken
// as it is written. Throws std::bad_alloc when there is no memory for it.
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
