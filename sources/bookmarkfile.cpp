#include "sources/bookmarkfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/error.h"
#include "platform/fd.h"
#include "platform/text.h"

namespace {

// A bookmarks file larger than this is not read: no browser writes one.
constexpr qint64 MaxBookmarkFileSize = 512 * 1024 * 1024;

TFd OpenFile(const QByteArray &nativePath)
{
    return TFd(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

QByteArray FirstBytes(const QByteArray &nativePath, qsizetype count)
{
    const TFd fd = OpenFile(nativePath);
    if (!fd.Valid())
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    ssize_t n;
    do {
        n = ::read(fd.Get(), bytes.data(), size_t(count));
    } while (n < 0 && errno == EINTR);
    bytes.truncate(n > 0 ? n : 0);
    return bytes;
}

// The text from its first character that is no blank or byte-order mark, lower-cased.
QByteArray Start(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return bytes.trimmed().toLower();
}

} // namespace

TBookmarkFileKind BookmarkFileKind(const QByteArray &nativePath)
{
    const QByteArray head = FirstBytes(nativePath, 4096);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return TBookmarkFileKind::FirefoxPlaces;
    const QByteArray start = Start(head);
    if (start.startsWith("<!doctype netscape-bookmark-file-1>"))
        return TBookmarkFileKind::Netscape;
    if (start.startsWith("{") && start.contains("\"roots\""))
        return TBookmarkFileKind::ChromiumJson;
    if ((start.startsWith("<?xml") || start.startsWith("<!doctype xbel") || start.startsWith("<xbel")) &&
        start.contains("<xbel"))
        return TBookmarkFileKind::Xbel;
    return TBookmarkFileKind::None;
}

qsizetype ReadBookmarkBytes(int fd, char *into, qsizetype size)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, size_t(size));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            throw EBookmarkFileError(qt_error_string(errno));
    }
}

void TBookmarkWriter::BeginBase()
{
    if (FBaseBegun)
        return;
    FBaseBegun = true;
    FSink.Add({TWalkStep::FolderBegin, FBaseTitle, {}, false, {}, {}, false});
}

void TBookmarkWriter::BeginFolder(QStringView title)
{
    BeginBase();
    if (FDepth == MaxFolderDepth)
        throw EBookmarkFileError(
            QStringLiteral("its folders are nested deeper than %1 levels").arg(MaxFolderDepth));
    ++FDepth;
    FSink.Add({TWalkStep::FolderBegin, title, {}, false, {}, {}, false});
}

void TBookmarkWriter::AddBookmark(QStringView title, const QString &url)
{
    BeginBase();
    FSink.Add({TWalkStep::Bookmark,
               title.isEmpty() && !url.isNull() ? QStringView(url) : title,
               url,
               !url.isNull(),
               {},
               {},
               false});
}

void TBookmarkWriter::EndFolder()
{
    if (FDepth == 0)
        return;
    --FDepth;
    FSink.Add({TWalkStep::FolderEnd, {}, {}, false, {}, {}, false});
}

void TBookmarkWriter::Finish()
{
    BeginBase();
    while (FDepth > 0)
        EndFolder();
    FSink.Add({TWalkStep::FolderEnd, {}, {}, false, {}, {}, false});
}

void TBookmarkWriter::CheckStop()
{
    if (!FSink.KeepGoing())
        throw ERunStopped();
}

TBookmarkFileSource::TBookmarkFileSource(TBookmarkFileKind kind, QByteArray native)
    : FKind(kind), FNative(std::move(native))
{
}

void TBookmarkFileSource::Run(TStepSink &sink)
{
    try {
        if (FKind == TBookmarkFileKind::None)
            throw EBookmarkFileError(QStringLiteral("it is no folder and no bookmarks file of a kind known "
                                                    "(Netscape bookmark file, Chromium Bookmarks, Firefox "
                                                    "places.sqlite, XBEL)"));
        TBookmarkWriter out(sink, QStringLiteral("Bookmarks"));
        if (FKind == TBookmarkFileKind::FirefoxPlaces) {
            ReadFirefoxBookmarks(FNative, out);
        } else {
            const TFd fd = OpenFile(FNative);
            struct stat st;
            if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
                throw EBookmarkFileError(qt_error_string(errno));
            // Checked before anything is read: a reader's memory may grow with the file.
            if (st.st_size > MaxBookmarkFileSize)
                throw EBookmarkFileError(
                    QStringLiteral("it is larger than %1 MiB").arg(MaxBookmarkFileSize >> 20));
            if (FKind == TBookmarkFileKind::Netscape)
                ReadNetscapeBookmarks(fd.Get(), out);
            else if (FKind == TBookmarkFileKind::ChromiumJson)
                ReadChromiumBookmarks(fd.Get(), out);
            else
                ReadXbelBookmarks(fd.Get(), out);
        }
        out.Finish();
    } catch (const EBookmarkFileError &error) {
        throw EPulmekError(QStringLiteral("The bookmarks file %1 cannot be read: %2")
                               .arg(DecodePath(FNative), error.What()));
    }
}
