// Fuzz target: the reader of Safari's Bookmarks.plist, binary and XML.

#include "bookmarkfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzBookmarkReader(data, size, ReadSafariBookmarks);
}
