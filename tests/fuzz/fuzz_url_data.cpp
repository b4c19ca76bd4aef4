// The split template (of Url Data, or of a folder) against the replacement passes, block after
// block: wherever the split template does not decline, each block it gives is the one the passes
// give. The input picks the template and, for each block, each value: the same string as in the
// block before (as a run hands on a folder's path), one of a few kept strings (the null and the
// empty string, "$"), new text, or a text of the block escaped on its way in; and whether the icon
// goes in as preset UTF-8.

#include <QStringList>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

#include "fuzzutil.h"
#include "generation/textops.h"

using namespace fuzzutil;

namespace {

// Text that often forms placeholders and pieces of them. Templates may hold a lone surrogate (the
// split template declines those); values as sources give them never do.
QString Text(FuzzedDataProvider &input, size_t most, bool surrogates)
{
    static const char *const pieces[] = {"$",      "$url",    "$url1",  "$title0", "$title1", "$title2",
                                         "$path0", "$path1",  "$path2", "$day",    "$month",  "$year",
                                         "$level", "$indent", "$icon",  "title",   "url",     "0",
                                         "1",      "2",       "a",      "ü",       " "};
    QString text;
    while (most-- > 0 && input.remaining_bytes() > 0) {
        const uint8_t choice = input.ConsumeIntegral<uint8_t>();
        if (choice == 0)
            break;
        if (choice < 200)
            text += QString::fromUtf8(pieces[choice % std::size(pieces)]);
        else
            text += QChar(choice == 255 && surrogates ? char16_t(0xD83D) : char16_t(choice));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QStringList kept{QString(), QString(u""_qs), QStringLiteral("$"), QStringLiteral("a$b"),
                           QStringLiteral("http://a/")};
    TSplitTemplate split;
    QStringList lines;
    TPlaceholderValues values;
    TTemplate which = TTemplate::UrlData;
    for (int block = 0; block < 8 && input.remaining_bytes() > 0; ++block) {
        if (lines.isEmpty() || input.ConsumeBool()) {
            // A folder template knows fewer placeholders: the others are its own text.
            which = input.ConsumeIntegralInRange(0, 3) == 0 ? TTemplate::FolderFooter : TTemplate::UrlData;
            lines.clear();
            for (int n = input.ConsumeIntegralInRange(1, 3); n > 0; --n)
                lines << Text(input, 8, true);
        }
        for (QString &value : values) {
            const int choice = input.ConsumeIntegralInRange(0, 3);
            if (choice == 1)
                value = kept.at(input.ConsumeIntegralInRange<qsizetype>(0, kept.size() - 1));
            else if (choice == 2)
                value = Text(input, 6, false);
            else if (choice == 3)
                value = QString(input.ConsumeIntegralInRange(0, 70), u'x');
        }
        split.Use(which, lines);
        TPlaceholderValues given = values;
        if (input.ConsumeBool()) {
            values[size_t(TPlaceholder::Icon)] =
                input.ConsumeBool() ? QString() : QStringLiteral("data:image/png;base64,AA==");
            split.PresetUtf8(TPlaceholder::Icon, values[size_t(TPlaceholder::Icon)].toLatin1());
            given[size_t(TPlaceholder::Icon)] = QStringLiteral("$title0"); // not looked at
        }
        // Some values go in as texts of this block, escaped on their way, as a run gives a title.
        for (size_t i = 0; i < PlaceholderCount && input.remaining_bytes() > 0; ++i) {
            if (i == size_t(TPlaceholder::Icon) || input.ConsumeIntegralInRange(0, 3) != 0)
                continue;
            const TEscape escape = TEscape(input.ConsumeIntegralInRange(0, 2));
            const QString raw = Text(input, 6, false);
            split.SetText(i, raw, escape);
            values[i] = escape == TEscape::Entities ? EscapeEntities(raw)
                        : escape == TEscape::Html   ? EscapeHtml(raw)
                                                    : raw;
        }
        QStringList pieced;
        std::vector<const QString *> refs;
        for (const QString &value : given)
            refs.push_back(&value);
        const bool expanded = split.Expand(refs, [&pieced](qsizetype length, auto fill) {
            QByteArray line(length + TPaddedBytes::Padding,
                            Qt::Uninitialized); // fill() may write past the line
            fill(line.data());
            line.truncate(length);
            pieced << QString::fromUtf8(line);
        });
        if (!expanded)
            continue;
        const QStringList passed = ExpandTemplate(which, lines, values);
        FUZZ_CHECK(pieced == passed, "block %d, line 1: %s / %s", block, Show(pieced.value(0)).c_str(),
                   Show(passed.value(0)).c_str());
    }
    return 0;
}
