// Fuzz target: the reader of Netscape bookmark files, the test that knows one by its first bytes,
// and the decoding of character references.

#include "bookmarkfuzz.h"
#include "sources/htmlentities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    (void)IsNetscapeBookmarkFile(bytes);
    const QString text = QString::fromUtf8(bytes);
    for (const bool attribute : {false, true}) {
        const QString decoded = DecodeHtmlEntities(text, attribute);
        // A reference is never shorter than what it stands for.
        FUZZ_CHECK(decoded.size() <= text.size(), "decoded text longer: %s", fuzzutil::Show(text).c_str());
        if (!text.contains(u'&'))
            FUZZ_CHECK(decoded == text, "text without a reference changed: %s", fuzzutil::Show(text).c_str());
    }
    return FuzzBookmarkReader(data, size, ReadNetscapeBookmarks);
}
