// qutebrowser's two files of bookmarks, one a line, in the order they were made: bookmarks/urls
// ("URL TITLE": the address to the first blank, the title after it, none where the line holds the
// address alone) and quickmarks ("NAME URL": the name to the last blank, the address after it,
// the name also the quickmark's keyword). Each is one folder, the base. Read as it comes, a line
// held at a time.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <type_traits>
#include <unistd.h>

#include "platform/language.h"
#include "platform/text.h"
#include "sources/bookmarkerror.h"
#include "sources/bookmarkwriter.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (IsBlank(text.front()) || text.front() == '\r'))
        text = text.sliced(1);
    while (!text.isEmpty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.chop(1);
    return text;
}

// Whether a word is an address as qutebrowser keeps one: a scheme and "//", or one of the schemes
// written without ("about:", "mailto:", "javascript:", "data:", "file:", "qute:").
bool IsAddress(QByteArrayView word)
{
    qsizetype colon = 0;
    while (colon < word.size() && (std::isalnum(uchar(word[colon])) || word[colon] == '+' ||
                                   word[colon] == '-' || word[colon] == '.'))
        ++colon;
    if (colon == 0 || colon >= word.size() || word[colon] != ':' || !std::isalpha(uchar(word[0])))
        return false;
    const QByteArrayView scheme = word.first(colon);
    const QByteArrayView rest = word.sliced(colon + 1);
    if (rest.startsWith("//"))
        return rest.size() > 2;
    for (const char *bare : {"about", "mailto", "javascript", "data", "file", "qute"})
        if (scheme.compare(bare, Qt::CaseInsensitive) == 0)
            return !rest.isEmpty();
    return false;
}

// Calls f for each line of the file (without its line end), as it is read.
template <typename F> void ForEachLine(int fd, TBookmarkWriter &out, F f)
{
    constexpr qsizetype Block = 64 * 1024;
    QByteArray bytes;
    qsizetype start = 0; // where the line being read begins
    qsizetype lines = 0;
    for (bool end = false; !end;) {
        if (start > 0) {
            bytes.remove(0, start);
            start = 0;
        }
        const qsizetype had = bytes.size();
        // A long line grows its room by halves, not a block at a time.
        if (bytes.capacity() < had + Block)
            bytes.reserve(std::max(2 * bytes.capacity(), had + Block));
        bytes.resize(had + Block);
        ssize_t n;
        do {
            n = ::read(fd, bytes.data() + had, size_t(Block));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            throw EBookmarkFileError(qt_error_string(errno));
        bytes.resize(had + n);
        end = n == 0;
        for (qsizetype at = had; at < bytes.size() || (end && start < bytes.size()); ++at) {
            if (at < bytes.size() && bytes[at] != '\n')
                continue;
            f(QByteArrayView(bytes).sliced(start, at - start));
            start = at + 1;
            if (++lines % 4096 == 0)
                out.CheckStop();
        }
    }
}

// Whether the first bytes are lines of which each that is not empty passes a test, and there is
// one at least. A last line the bytes may have cut is tested by its start where cut is given
// (what begins a line tells), else passes.
template <typename F, typename G> bool EveryLine(QByteArrayView head, F test, G cut)
{
    bool any = false;
    if (head.contains('\0') || head.startsWith("\xEF\xBB\xBF<") || head.startsWith('<') ||
        head.startsWith('{'))
        return false;
    const qsizetype lastBreak = head.lastIndexOf('\n');
    QByteArrayView whole = head;
    if (head.size() >= 4096) {
        whole = head.first(std::max<qsizetype>(lastBreak, 0));
        const QByteArrayView rest = Trimmed(head.sliced(lastBreak + 1));
        if constexpr (!std::is_same_v<G, std::nullptr_t>) {
            if (!rest.isEmpty()) {
                if (!cut(rest))
                    return false;
                any = true;
            }
        }
    }
    for (QByteArrayView line : whole.toByteArray().split('\n')) {
        line = Trimmed(line);
        if (line.isEmpty())
            continue;
        if (!test(line))
            return false;
        any = true;
    }
    return any;
}

qsizetype FirstBlank(QByteArrayView line)
{
    for (qsizetype i = 0; i < line.size(); ++i)
        if (IsBlank(line[i]))
            return i;
    return -1;
}

qsizetype LastBlank(QByteArrayView line)
{
    for (qsizetype i = line.size() - 1; i >= 0; --i)
        if (IsBlank(line[i]))
            return i;
    return -1;
}

} // namespace

bool IsQutebrowserBookmarks(QByteArrayView head)
{
    const auto begins = [](QByteArrayView line) {
        const qsizetype blank = FirstBlank(line);
        return IsAddress(blank < 0 ? line : line.first(blank));
    };
    return EveryLine(head, begins, begins);
}

bool IsQutebrowserQuickmarks(QByteArrayView head)
{
    return EveryLine(
        head,
        [](QByteArrayView line) {
            const qsizetype blank = LastBlank(line);
            return blank > 0 && IsAddress(line.sliced(blank + 1)) && !IsAddress(Trimmed(line.first(blank)));
        },
        nullptr);
}

void ReadQutebrowserBookmarks(int fd, TBookmarkWriter &out)
{
    ForEachLine(fd, out, [&out](QByteArrayView line) {
        line = Trimmed(line);
        if (line.isEmpty())
            return;
        const qsizetype blank = FirstBlank(line);
        const QString url = DecodeText(blank < 0 ? line : line.first(blank));
        const QString title = blank < 0 ? QString() : DecodeText(Trimmed(line.sliced(blank)));
        out.AddBookmark(title, url);
    });
}

void ReadQutebrowserQuickmarks(int fd, TBookmarkWriter &out)
{
    out.SetBaseTitle(QStringLiteral("Quickmarks"));
    ForEachLine(fd, out, [&out](QByteArrayView line) {
        line = Trimmed(line);
        if (line.isEmpty())
            return;
        const qsizetype blank = LastBlank(line);
        if (blank < 0) {
            out.AddBookmark(QString(), DecodeText(line)); // an address without its name
            return;
        }
        TItemDetails details;
        const QString name = DecodeText(Trimmed(line.first(blank)));
        details.Text(TStepText::Keyword) = name;
        out.AddBookmark(name, DecodeText(line.sliced(blank + 1)), {}, details);
    });
}
