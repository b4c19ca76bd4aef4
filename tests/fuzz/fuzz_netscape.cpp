// Fuzz target: the reader of Netscape bookmark files.

#include "bookmarkfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzBookmarkReader(data, size, ReadNetscapeBookmarks);
}
