// Fuzz target: the readers of qutebrowser's bookmarks and quickmarks, the input's first byte
// choosing which.

#include "bookmarkfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    return FuzzBookmarkReader(data + 1, size - 1,
                              data[0] & 1 ? ReadQutebrowserQuickmarks : ReadQutebrowserBookmarks);
}
