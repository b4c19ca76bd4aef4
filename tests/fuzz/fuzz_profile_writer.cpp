// The profile writer on arbitrary existing files: after erasing a section, erasing numbered keys and
// writing a value, the value reads back equal (blanks and quotes included), and every other key
// that could be read before reads the same.

#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzzutil.h"
#include "platform/profile.h"
#include "platform/profilefile.h"

using namespace fuzzutil;

namespace {

// A name that the file format can hold: no line ends, brackets, equals signs or comment marks,
// no blanks at either end, not empty.
QString SafeName(const std::string &bytes)
{
    QString name = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    name.remove(QRegularExpression(QStringLiteral("[\\r\\n\\[\\]=;]")));
    while (!name.isEmpty() && (name.front() == u' ' || name.front() == u'\t' || name.front() == u'\v'))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'\t' || name.back() == u'\v'))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("S") : name;
}

// The index n when key is prefix + n (up to 18 digits, no leading zeros), else -1.
qint64 Numbered(const QString &key, const QString &prefix)
{
    const QString folded = FoldProfileName(key);
    const QString foldedPrefix = FoldProfileName(prefix);
    if (!folded.startsWith(foldedPrefix) || folded.size() == foldedPrefix.size() ||
        folded.size() - foldedPrefix.size() > 18)
        return -1;
    const QStringView digits = QStringView(folded).sliced(foldedPrefix.size());
    if (digits.size() > 1 && digits.front() == u'0')
        return -1;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return -1;
    return digits.toLongLong();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The file is held in memory: the text Save() would write is read back as the file would be.
    static const QString path = QStringLiteral("settings.ini");
    FuzzedDataProvider input(data, size);
    const QString section = SafeName(input.ConsumeRandomLengthString(12));
    const QString key = SafeName(input.ConsumeRandomLengthString(12));
    QString value = QString::fromUtf8(input.ConsumeRandomLengthString(80));
    value.remove(u'\r');
    value.remove(u'\n');
    const QString erased = SafeName(input.ConsumeRandomLengthString(8));
    const QString prefix = SafeName(input.ConsumeRandomLengthString(8));
    const int from = input.ConsumeIntegralInRange(0, 3);
    const std::string content = input.ConsumeRemainingBytesAsString();
    const QByteArrayView bytes(content.data(), qsizetype(content.size()));

    const TProfileFile before(path, bytes);
    TProfileFile edit(path, bytes);
    edit.EraseSection(erased);
    edit.EraseNumberedKeys(section, prefix, from);
    edit.WriteString(section, key, value);
    const QByteArray written = edit.Serialize();
    const TProfileFile after(path, written);
    FUZZ_CHECK(after.ReadString(section, key, QStringLiteral("<none>")) == value, "%s", Show(value).c_str());
    FUZZ_CHECK(QByteArrayView(written).isValidUtf8(), "written text is not UTF-8");

    const auto same = [](const QString &a, const QString &b) {
        return FoldProfileName(a) == FoldProfileName(b);
    };
    for (const auto &[s, k] : before.Keys()) {
        if (same(s, erased) || (same(s, section) && (same(k, key) || Numbered(k, prefix) >= from)))
            continue;
        const QString old = before.ReadString(s, k, QStringLiteral("<none>"));
        const QString now = after.ReadString(s, k, QStringLiteral("<none>"));
        FUZZ_CHECK(old == now, "[%s] %s: %s / %s", Show(s).c_str(), Show(k).c_str(), Show(old).c_str(),
                   Show(now).c_str());
    }
    return 0;
}
