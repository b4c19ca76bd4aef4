// Fuzz target: the reader of Chromium Bookmarks files.

#include "bookmarkfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzBookmarkReader(data, size, ReadChromiumBookmarks);
}
