// Fuzz target: the reader of XBEL files.

#include "bookmarkfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzBookmarkReader(data, size, ReadXbelBookmarks);
}
