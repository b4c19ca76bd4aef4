#include "sources/bookmarkfile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/text.h"

namespace {

// A bookmarks file larger than this is not read: no browser writes one.
constexpr qint64 MaxBookmarkFileSize = 512 * 1024 * 1024;

QByteArray FirstBytes(const QByteArray &nativePath, qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, bytes.data(), size_t(count));
    ::close(fd);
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

// The whole file, by its own bytes.
QByteArray ReadWhole(const QByteArray &nativePath)
{
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw TBookmarkFileError{qt_error_string(errno)};
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw TBookmarkFileError{qt_error_string(error)};
        }
        if (n == 0)
            break;
        if (bytes.size() + n > MaxBookmarkFileSize) {
            ::close(fd);
            throw TBookmarkFileError{
                QStringLiteral("it is larger than %1 MiB").arg(MaxBookmarkFileSize >> 20)};
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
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

TStepBuilder::TStepBuilder(const QString &basePath)
{
    TWalkEvent begin;
    begin.Kind = TWalkEvent::FolderBegin;
    begin.Text = basePath;
    FSteps.push_back(std::move(begin));
    FPaths.push_back(basePath);
}

void TStepBuilder::BeginFolder(const QString &title)
{
    TWalkEvent begin;
    begin.Kind = TWalkEvent::FolderBegin;
    begin.Text = FPaths.back() + PathSeparator + title;
    begin.TitleGiven = true;
    begin.Title = title;
    FPaths.push_back(begin.Text);
    FSteps.push_back(std::move(begin));
}

void TStepBuilder::AddBookmark(const QString &title, const QString &url)
{
    TWalkEvent bookmark;
    bookmark.Kind = TWalkEvent::Bookmark;
    bookmark.Url = url;
    bookmark.TitleGiven = true;
    bookmark.Title = title;
    FSteps.push_back(std::move(bookmark));
}

void TStepBuilder::EndFolder()
{
    if (FPaths.size() <= 1)
        return; // the base is ended by Finish()
    FPaths.pop_back();
    TWalkEvent end;
    end.Kind = TWalkEvent::FolderEnd;
    FSteps.push_back(std::move(end));
}

std::vector<TWalkEvent> TStepBuilder::Finish()
{
    while (FPaths.size() > 1)
        EndFolder();
    TWalkEvent end;
    end.Kind = TWalkEvent::FolderEnd;
    FSteps.push_back(std::move(end));
    return std::move(FSteps);
}

std::vector<TWalkEvent> ReadBookmarkFile(const QByteArray &nativePath, const QString &basePath)
{
    const QString name = DecodePath(nativePath);
    const TBookmarkFileKind kind = BookmarkFileKind(nativePath);
    try {
        if (kind == TBookmarkFileKind::None)
            throw TBookmarkFileError{QStringLiteral("it is no folder and no bookmarks file of a kind known "
                                                    "(Netscape bookmark file, Chromium Bookmarks, Firefox "
                                                    "places.sqlite, XBEL)")};
        TStepBuilder steps(basePath);
        if (kind == TBookmarkFileKind::FirefoxPlaces) {
            ReadFirefoxBookmarks(name, steps);
        } else {
            QByteArray bytes = ReadWhole(nativePath);
            if (kind == TBookmarkFileKind::Netscape)
                ReadNetscapeBookmarks(std::move(bytes), steps);
            else if (kind == TBookmarkFileKind::ChromiumJson)
                ReadChromiumBookmarks(std::move(bytes), steps);
            else
                ReadXbelBookmarks(std::move(bytes), steps);
        }
        return steps.Finish();
    } catch (const TBookmarkFileError &error) {
        throw EPulmekError(QStringLiteral("The bookmarks file %1 cannot be read: %2").arg(name, error.What));
    }
}
