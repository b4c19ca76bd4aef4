// The profile reader on arbitrary bytes: never a crash, never a read out of bounds, bounded memory,
// and the same answers from the streaming reader (with a small buffer too) and the whole-file reader.

#include <QString>
#include <cstdint>

#include "fuzzutil.h"
#include "platform/profile.h"
#include "platform/profilefile.h"

using namespace fuzzutil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The bytes are read through the reader's whole buffer logic, from memory instead of a file,
    // so that millions of runs take minutes; reading real files is left to the unit tests.
    static const QString path = QStringLiteral("profile.ini");
    if (size < 1)
        return 0;
    const qsizetype bufferSize = 16 + data[0] % 48;
    const QByteArray content(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    qsizetype longest = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= content.size(); ++i)
        if (i == content.size() || content[i] == '\n' || content[i] == '\r') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }

    const TProfileFile whole(path, content);
    static const char16_t *const names[][2] = {
        {u"InternetShortcut", u"URL"}, {u"S", u"k"}, {u"", u""}, {u"Grüße", u"Ä"}};
    for (const auto &name : names) {
        const QString section = QString::fromUtf16(name[0]);
        const QString key = QString::fromUtf16(name[1]);
        // Inputs are shorter than this buffer, so no line is ever cut here.
        TProfileLineReader large(8192);
        large.OpenBytes(content);
        const QString streamed = FindProfileValue(large, section, key, QStringLiteral("<default>"));
        TProfileLineReader small(bufferSize);
        small.OpenBytes(content);
        const QString smallBuffer = FindProfileValue(small, section, key, QStringLiteral("<default>"));
        const QString held = whole.ReadString(section, key, QStringLiteral("<default>"));
        if (longest < bufferSize - 1)
            FUZZ_CHECK(smallBuffer == streamed, "%s / %s", Show(smallBuffer).c_str(), Show(streamed).c_str());
        // Each byte sequence is decoded on its own, so a file held whole and one read line by line
        // give the same values, whatever their encoding.
        FUZZ_CHECK(held == streamed, "%s: %s / %s", Show(section + u'/' + key).c_str(), Show(held).c_str(),
                   Show(streamed).c_str());
    }
    return 0;
}
