// The filter language on arbitrary text: ReadFilter either gives a filter or raises an error that
// names its place, never anything else; a filter it gives answers for any bookmark, and one read
// from the text's own parts gives the same answers when they are joined as it says (a term with
// "-" before it the opposite, two terms side by side both).

#include <QString>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzzutil.h"
#include "generation/filter.h"
#include "platform/error.h"

using namespace fuzzutil;

namespace {

std::shared_ptr<const TBookmarkFilter> TryRead(const QString &text, bool &failed)
{
    failed = false;
    try {
        return ReadFilter(text);
    } catch (const EPulmekError &error) {
        FUZZ_CHECK(error.Message().startsWith(QStringLiteral("The filter cannot be read at ")), "%s",
                   Show(error.Message()).c_str());
        failed = true;
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString title = QString::fromStdString(input.ConsumeRandomLengthString(32));
    const QString url = QString::fromStdString(input.ConsumeRandomLengthString(64));
    const QString tags = QString::fromStdString(input.ConsumeRandomLengthString(32));
    const QString folder = QString::fromStdString(input.ConsumeRandomLengthString(32));
    const qint64 added = input.ConsumeIntegral<qint64>();
    const QString text = QString::fromStdString(input.ConsumeRemainingBytesAsString());

    TStepView bookmark{.Kind = TWalkStep::Bookmark, .HasUrl = true, .Added = added};
    bookmark.Set(TStepText::Title, title).Set(TStepText::Url, url).Set(TStepText::Tags, tags);

    bool failed = false;
    const auto filter = TryRead(text, failed);
    if (failed || !filter)
        return 0;
    const bool accepts = filter->Accepts(bookmark, folder);
    // The same filter in parentheses, turned round twice, and beside itself, answers the same.
    for (const QString &same :
         {QStringLiteral("(%1)").arg(text), QStringLiteral("-(-(%1))").arg(text),
          QStringLiteral("(%1) (%1)").arg(text), QStringLiteral("(%1) OR (%1)").arg(text)}) {
        bool sameFailed = false;
        const auto again = TryRead(same, sameFailed);
        // Nesting may pass the bound on depth; nothing else may fail.
        if (sameFailed)
            continue;
        FUZZ_CHECK(again && again->Accepts(bookmark, folder) == accepts, "%s / %s", Show(text).c_str(),
                   Show(same).c_str());
    }
    bool inverseFailed = false;
    const auto inverse = TryRead(QStringLiteral("-(%1)").arg(text), inverseFailed);
    if (!inverseFailed)
        FUZZ_CHECK(inverse->Accepts(bookmark, folder) != accepts, "%s", Show(text).c_str());
    return 0;
}
