#include "sources/bookmarkfile.h"

#include <QByteArrayList>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/error.h"
#include "platform/fd.h"
#include "platform/language.h"
#include "platform/text.h"
#include "sources/icons.h"
#include "sources/stores.h"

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

// The bytes as ASCII text: a UTF-16 text (told by its byte-order mark, or by a first "<" beside a
// NUL) one character to a byte, each character that is no ASCII as '?'.
QByteArray AsciiText(QByteArrayView bytes)
{
    int low = -1; // which byte of a pair holds an ASCII character
    qsizetype from = 0;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        low = bytes.front() == '\xFF' ? 0 : 1;
        from = 2;
    } else if (bytes.size() >= 2 &&
               ((bytes[0] == '<' && bytes[1] == 0) || (bytes[0] == 0 && bytes[1] == '<'))) {
        low = bytes[0] == '<' ? 0 : 1;
    }
    if (low < 0)
        return bytes.toByteArray();
    QByteArray text;
    text.reserve((bytes.size() - from) / 2);
    for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
        const char c = bytes[i + low];
        text += bytes[i + 1 - low] == 0 && uchar(c) < 0x80 ? c : '?';
    }
    return text;
}

bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The name that begins at at, to the first blank, ">", "/" or "[", without its prefix.
QByteArrayView LocalName(QByteArrayView text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && !IsXmlBlank(text[end]) && text[end] != '>' && text[end] != '/' &&
           text[end] != '[')
        ++end;
    const QByteArrayView name = text.sliced(at, end - at);
    return name.sliced(name.lastIndexOf(':') + 1);
}

// Whether an XML text's root element is <xbel>, with a prefix or without: the XML declaration,
// processing instructions, comments and a document type before it are passed over. Where the first
// bytes end before the root element, the document type's name tells.
bool IsXbelHead(QByteArrayView head)
{
    const QByteArray text = Start(AsciiText(head));
    QByteArrayView doctype;
    qsizetype at = 0;
    for (;;) {
        while (at < text.size() && IsXmlBlank(text[at]))
            ++at;
        if (at + 1 >= text.size() || text[at] != '<')
            return at + 1 >= text.size() && doctype == "xbel";
        const QByteArrayView rest = QByteArrayView(text).sliced(at);
        qsizetype end;
        if (rest.startsWith("<?")) {
            end = text.indexOf("?>", at + 2);
            at = end < 0 ? -1 : end + 2;
        } else if (rest.startsWith("<!--")) {
            end = text.indexOf("-->", at + 4);
            at = end < 0 ? -1 : end + 3;
        } else if (rest.startsWith("<!doctype")) {
            qsizetype name = at + 9;
            while (name < text.size() && IsXmlBlank(text[name]))
                ++name;
            doctype = LocalName(text, name);
            // Its internal subset, when it has one, ends in "]" and then ">".
            const qsizetype subset = text.indexOf('[', name);
            const qsizetype close = text.indexOf('>', name);
            end = subset >= 0 && (close < 0 || subset < close) ? text.indexOf(']', subset) : name;
            end = end < 0 ? -1 : text.indexOf('>', end);
            at = end < 0 ? -1 : end + 1;
        } else {
            return LocalName(text, at + 1) == "xbel";
        }
        if (at < 0)
            return doctype == "xbel";
    }
}

// JSON whose object holds "roots": Chromium's shape.
bool IsChromiumHead(QByteArrayView head)
{
    const QByteArray start = Start(head.toByteArray());
    return start.startsWith("{") && start.contains("\"roots\"");
}

// Falkon's file of that shape: its menu among the roots, or what it keeps of each folder.
bool IsFalkonHead(QByteArrayView head)
{
    const QByteArray start = Start(head.toByteArray());
    return IsChromiumHead(head) &&
           (start.contains("\"expanded_sidebar\"") || start.contains("\"bookmark_menu\""));
}

// A property list: binary, or XML whose document type or root element is a plist.
bool IsPropertyList(QByteArrayView head)
{
    if (head.startsWith("bplist00"))
        return true;
    const QByteArray start = Start(head.toByteArray());
    return start.startsWith("<?xml") && (start.contains("<!doctype plist") || start.contains("<plist"));
}

} // namespace

const std::vector<TBookmarkFileKindInfo> &BookmarkFileKinds()
{
    static const char *const databaseCompanions[] = {"-wal", "-journal", nullptr};
    static const char *const none[] = {nullptr};
    static const std::vector<TBookmarkFileKindInfo> kinds = {
        {TBookmarkFileKind::Netscape, "Netscape bookmark file", "*.html *.htm", IsNetscapeBookmarkFile, true,
         ReadNetscapeBookmarks, nullptr, nullptr, nullptr, nullptr, none},
        {TBookmarkFileKind::ChromiumJson, "Chromium Bookmarks", "*.json Bookmarks",
         [](QByteArrayView head) { return IsChromiumHead(head) && !IsFalkonHead(head); }, false,
         ReadChromiumBookmarks, nullptr, ChromiumProfileName, "Favicons", OpenChromiumIcons, none},
        {TBookmarkFileKind::FirefoxPlaces, "Firefox places.sqlite", "*.sqlite",
         [](QByteArrayView head) { return head.startsWith(QByteArrayView("SQLite format 3\0", 16)); }, false,
         nullptr, ReadFirefoxBookmarks, FirefoxProfileName, "favicons.sqlite", OpenFirefoxIcons,
         databaseCompanions},
        {TBookmarkFileKind::Xbel, "XBEL", "*.xbel bookmarks.xml", IsXbelHead, false, ReadXbelBookmarks,
         nullptr, nullptr, nullptr, nullptr, none},
        // Falkon writes Chromium's shape with keys of its own.
        {TBookmarkFileKind::Falkon, "Falkon bookmarks.json", "bookmarks.json", IsFalkonHead,
         // Its profile is named by its folder.
         false, ReadChromiumBookmarks, nullptr, [](const QString &) { return QString(); }, nullptr, nullptr,
         none},
        {TBookmarkFileKind::Safari, "Safari Bookmarks.plist", "*.plist", IsPropertyList, false,
         ReadSafariBookmarks, nullptr, nullptr, nullptr, nullptr, none},
        // Lines of text, known by what each holds: after every kind with a signature of its own.
        {TBookmarkFileKind::Qutebrowser, "qutebrowser bookmarks", "urls", IsQutebrowserBookmarks, true,
         ReadQutebrowserBookmarks, nullptr, nullptr, nullptr, nullptr, none},
        {TBookmarkFileKind::Quickmarks, "qutebrowser quickmarks", "quickmarks", IsQutebrowserQuickmarks, true,
         ReadQutebrowserQuickmarks, nullptr, nullptr, nullptr, nullptr, none},
    };
    return kinds;
}

const TBookmarkFileKindInfo *BookmarkFileKindInfo(TBookmarkFileKind kind)
{
    for (const TBookmarkFileKindInfo &info : BookmarkFileKinds())
        if (info.Kind == kind)
            return &info;
    return nullptr;
}

QString BookmarkFileKindNames()
{
    QStringList names;
    for (const TBookmarkFileKindInfo &info : BookmarkFileKinds())
        names.append(QString::fromLatin1(info.Name));
    return names.join(QStringLiteral(", "));
}

TBookmarkFileKind BookmarkFileKind(const QByteArray &nativePath)
{
    const QByteArray head = FirstBytes(nativePath, 4096);
    for (const bool guessed : {false, true})
        for (const TBookmarkFileKindInfo &info : BookmarkFileKinds())
            if (info.Guessed == guessed && info.Known(head))
                return info.Kind;
    return TBookmarkFileKind::None;
}

TBookmarkFileSource::TBookmarkFileSource(TBookmarkFileKind kind, QByteArray native, TSourceWants wants,
                                         TSourceInputs *inputs)
    : FKind(kind), FInfo(BookmarkFileKindInfo(kind)), FNative(std::move(native)), FWants(wants),
      FInputs(inputs)
{
}

void TBookmarkFileSource::Fail(const QString &what) const
{
    throw EPulmekError(Pulmek::tr("The bookmarks file %1 cannot be read: %2").arg(DecodePath(FNative), what));
}

QString TBookmarkFileSource::BaseTitle() const
{
    if (!FInfo || !FInfo->ProfileName)
        return QStringLiteral("Bookmarks"); // until the file gives its own
    // A browser's store: its profile's name, else the name of the folder it stands in.
    QString name = FInfo->ProfileName(QFile::decodeName(FNative));
    if (name.isEmpty()) {
        char resolved[PATH_MAX];
        QByteArray folder = ::realpath(FNative.constData(), resolved) ? QByteArray(resolved) : FNative;
        folder.truncate(std::max<qsizetype>(folder.lastIndexOf('/'), 0));
        name = DecodeFileName(QByteArrayView(folder).sliced(folder.lastIndexOf('/') + 1));
    }
    return name.isEmpty() ? QStringLiteral("Bookmarks") : name;
}

void TBookmarkFileSource::Open()
{
    if (FOpened)
        return;
    FOpened = true;
    if (FInputs) {
        // The file where it really lies (a link's target), what is read beside it, and the
        // browser's icon store when its icons are shown.
        char resolved[PATH_MAX];
        const QByteArray real = ::realpath(FNative.constData(), resolved) ? QByteArray(resolved) : FNative;
        const QByteArray folder = real.left(std::max<qsizetype>(real.lastIndexOf('/'), 1));
        const QByteArray name = real.mid(real.lastIndexOf('/') + 1);
        QByteArrayList names{name};
        if (FInfo)
            for (const char *const *companion = FInfo->Companions; *companion; ++companion)
                names.append(name + *companion);
        if (FInfo && FInfo->IconStore && FWants.Icons)
            for (const QByteArray suffix : {"", "-wal", "-journal"})
                names.append(FInfo->IconStore + suffix);
        for (const QByteArray &each : names) {
            struct stat st;
            FInputs->AddName(folder, each, ::lstat((folder + '/' + each).constData(), &st) == 0);
        }
    }
    if (!FInfo)
        Fail(Pulmek::tr("it is no folder and no bookmarks file of a kind known (%1)")
                 .arg(BookmarkFileKindNames()));
    if (!FInfo->ReadOpen)
        return; // read from a snapshot, whose copy finds what is wrong
    FFd = OpenFile(FNative);
    struct stat st;
    if (!FFd.Valid() || ::fstat(FFd.Get(), &st) != 0)
        Fail(qt_error_string(errno));
    // Checked before anything is read: a reader's memory may grow with the file.
    if (st.st_size > MaxBookmarkFileSize)
        Fail(Pulmek::tr("it is larger than %1 MiB").arg(MaxBookmarkFileSize >> 20));
}

void TBookmarkFileSource::Run(TStepSink &sink)
{
    Open();
    // The store's database is closed on this thread, the one that opened it, however the reading
    // ends; the icons it gave stay with the source.
    const struct TCloseIcons
    {
        std::unique_ptr<TIconStore> &Store;
        ~TCloseIcons()
        {
            if (Store)
                Store->Close();
        }
    } closeIcons{FIconStore};
    try {
        TBookmarkWriter out(sink, BaseTitle());
        if (FWants.Details)
            out.WantDetails();
        if (FWants.Icons) {
            // A browser keeps its icons beside its bookmarks (beside the file a link points at).
            QByteArray path;
            if (FInfo->IconStore) {
                char resolved[PATH_MAX];
                path = ::realpath(FNative.constData(), resolved) ? QByteArray(resolved) : FNative;
                path.truncate(path.lastIndexOf('/') + 1);
                path += FInfo->IconStore;
                try {
                    FIconStore = FInfo->OpenIcons(path, out.StopCheck());
                } catch (const EBookmarkFileError &error) {
                    out.IconsNotRead(DecodePath(path), error.What());
                }
            }
            out.WantIcons(FIconStore.get(), DecodePath(path));
        }
        if (FInfo->ReadOpen)
            FInfo->ReadOpen(FFd.Get(), out);
        else
            FInfo->ReadSnapshot(FNative, out);
        out.Finish();
    } catch (const EBookmarkFileError &error) {
        Fail(error.What());
    }
}
