#include "platform/largememory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {
constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

// Asks for huge pages behind the whole of a block's mapping. Only a hint: a system without them,
// or one that declines, gives the block pages of the usual size.
void AdviseHugePages([[maybe_unused]] void *data, [[maybe_unused]] std::size_t size)
{
#ifdef MADV_HUGEPAGE
    ::madvise(data, size, MADV_HUGEPAGE);
#endif
}
} // namespace

TLargeBlock::TLargeBlock(std::size_t size)
{
    if (size == 0)
        return;
    // A large block is made a whole number of huge pages, all of which it uses; it is mapped a
    // huge page longer, and what lies before the first huge page boundary and after the block is
    // given back.
    const bool large = size >= HugePage;
    if (large)
        size = (size + HugePage - 1) & ~(HugePage - 1);
    const std::size_t mapped = large ? size + HugePage : size;
    void *const mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    char *data = static_cast<char *>(mapping);
    if (large) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapping);
        const std::size_t head = ((at + HugePage - 1) & ~(HugePage - 1)) - at;
        if (head != 0)
            ::munmap(mapping, head);
        data += head;
        if (mapped - head > size)
            ::munmap(data + size, mapped - head - size);
        AdviseHugePages(data, size);
    }
    FData = data;
    FSize = size;
}

void TLargeBlock::Grow(std::size_t size)
{
    if (size <= FSize)
        return;
    TLargeBlock grown(size);
    if (FData) {
        // The pages written so far move to the new place as they are, without being copied; the
        // new mapping there is replaced. Where they cannot be moved, they are copied.
        if (::mremap(FData, FSize, grown.FSize, MREMAP_MAYMOVE | MREMAP_FIXED, grown.FData) == MAP_FAILED) {
            std::memcpy(grown.FData, FData, FSize);
        } else {
            FData = nullptr; // moved: nothing is left to unmap, and something else may be mapped there by now
            if (grown.FSize >= HugePage)
                AdviseHugePages(grown.FData, grown.FSize); // the moved mapping has the old one's advice
        }
    }
    *this = std::move(grown);
}

TLargeBlock::~TLargeBlock()
{
    if (FData)
        ::munmap(FData, FSize);
}

TLargeBlock::TLargeBlock(TLargeBlock &&other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0))
{
}

TLargeBlock &TLargeBlock::operator=(TLargeBlock &&other) noexcept
{
    if (this != &other) {
        if (FData)
            ::munmap(FData, FSize);
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
    }
    return *this;
}
