// Fuzz target: the fast JSON reader against RapidJSON's. Wherever the fast reader reads the input
// to its end, RapidJSON reads it too and makes the same calls.

#include "../jsonevents.h"
#include "fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(data, qsizetype(size));
    QByteArray fast, slow;
    const TJsonRead read = FastJsonEvents(text, fast);
    FUZZ_CHECK(read != TJsonRead::ReadFailed, "the memory file could not be read");
    const bool rapid = RapidJsonEvents(text, slow);
    if (read == TJsonRead::Done) {
        FUZZ_CHECK(rapid, "read a text that RapidJSON finds wrong");
        FUZZ_CHECK(fast == slow, "other calls than RapidJSON's: %s / %s", fast.left(200).constData(),
                   slow.left(200).constData());
    }
    return 0;
}
