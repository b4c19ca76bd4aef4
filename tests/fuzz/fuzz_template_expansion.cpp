// Template expansion on arbitrary lines and values: ReplaceInLines always ends, and agrees with a
// plain rendering of the rule (search again from the start after each replacement) wherever that
// rule ends within the bounds; the escaping agrees with the table.
//
// The bounds come from the input and are small (up to 256 replacements, 4096 characters): with the
// program's own bounds one line can take 4096 replacements on a 64 Ki line, and under AddressSanitizer
// (whose memmove copies byte by byte) that is a tenth of a second or more per line, so the fuzzer
// crawls once it finds such lines. The unit tests cover the program's bounds.

#include <QStringList>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzzutil.h"
#include "generation/textops.h"

using namespace fuzzutil;

namespace {

// The rule as written. Gives a null string when it has not ended within the limits where
// ReplaceInLines gives way.
QString PlainReplace(QString text, const QString &token, const QString &value, qsizetype stepLimit,
                     qsizetype lengthLimit)
{
    for (qsizetype steps = 0;;) {
        const qsizetype pos = text.indexOf(token);
        if (pos < 0)
            return text;
        text.replace(pos, token.size(), value);
        if (++steps >= stepLimit || text.size() > lengthLimit)
            return QString();
    }
}

QString PlainEscape(const QString &text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case 0xDF:
            out += u"&szlig;";
            break;
        case 0xE4:
            out += u"&auml;";
            break;
        case 0xF6:
            out += u"&ouml;";
            break;
        case 0xFC:
            out += u"&uuml;";
            break;
        case 0xC4:
            out += u"&Auml;";
            break;
        case 0xD6:
            out += u"&Ouml;";
            break;
        case 0xDC:
            out += u"&Uuml;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList tokens = {"$path0",  "$path1", "$path2", "$url", "$title0",
                                       "$title1", "$day",   "$month", "$year"};
    FuzzedDataProvider input(data, size);
    const QString token = tokens.at(input.ConsumeIntegralInRange<qsizetype>(0, tokens.size() - 1));
    const qsizetype stepLimit = input.ConsumeIntegralInRange<qsizetype>(1, 256);
    const qsizetype lengthLimit = input.ConsumeIntegralInRange<qsizetype>(1, 4096);
    const QString value = QString::fromUtf8(input.ConsumeRandomLengthString(40));
    QStringList lines;
    while (input.remaining_bytes() > 0 && lines.size() < 8)
        lines << QString::fromUtf8(input.ConsumeRandomLengthString(60));

    QStringList replaced = lines;
    ReplaceInLines(replaced, token, value, stepLimit, lengthLimit);
    FUZZ_CHECK(replaced.size() == lines.size(), "line count");
    if (!value.contains(token)) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString expected = PlainReplace(lines[i], token, value, stepLimit, lengthLimit);
            if (!expected.isNull())
                FUZZ_CHECK(replaced[i] == expected, "%s | %s | %s: %s / %s", Show(lines[i]).c_str(),
                           Show(token).c_str(), Show(value).c_str(), Show(replaced[i]).c_str(),
                           Show(expected).c_str());
        }
    }
    for (const QString &line : lines) {
        FUZZ_CHECK(EscapeEntities(line) == PlainEscape(line), "%s", Show(line).c_str());
        // Escaping on the way to UTF-8 gives the escaped text's UTF-8, or declines a "$".
        const std::pair<TEscape, QString> escaped[] = {{TEscape::None, line},
                                                       {TEscape::Entities, EscapeEntities(line)},
                                                       {TEscape::Html, EscapeHtml(line)}};
        for (const auto &[escape, text] : escaped) {
            QByteArray utf8("kept");
            const bool made = AppendEscapedUtf8(line, escape, utf8);
            FUZZ_CHECK(made == !line.contains(u'$'), "%s", Show(line).c_str());
            if (made)
                FUZZ_CHECK(utf8 == "kept" + text.toUtf8(), "%s", Show(line).c_str());
        }
    }
    return 0;
}
