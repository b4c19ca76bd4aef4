#include "generation/walkahead.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "platform/profile.h"
#include "platform/text.h"

namespace {

// Steps handed over at once, and chunks that may wait: enough to keep both threads busy, little
// enough to keep memory flat. A taker that waits gets what there is after a short while, so a slow
// file system never holds it up for a whole chunk; handing over every step at once would cost a
// wake-up for each.
constexpr size_t ChunkSize = 256;
constexpr size_t MaxChunks = 16;
constexpr std::chrono::milliseconds WaitingTakerDelay(2);
// The taker reads the files of steps handed over while fewer chunks than this wait for it, so
// that whichever thread has less to do reads more: a busy taker leaves the reading to the walk.
constexpr size_t TakerReadsBelow = 4;

int OpenFolder(const QByteArray &native)
{
    return ::open(native.isEmpty() ? "/" : native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QString ReadUrl(int dirFd, const QByteArray &name)
{
    return dirFd >= 0 ? ReadProfileStringAt(dirFd, name, u"InternetShortcut", u"URL", QString(), false)
                      : QString();
}

} // namespace

QString FolderTitle(const QString &path)
{
    return path.mid(path.lastIndexOf(PathSeparator) + 1);
}

std::vector<TEntryKey> SortedEntryKeys(const TWalkFolder &dir, std::vector<TDirEntry> &listed,
                                       const TLocaleCollator &collator, const std::function<bool()> &keep)
{
    std::vector<TEntryKey> keys;
    keys.reserve(listed.size());
    for (TDirEntry &entry : listed) {
        if (!keep())
            break;
        const QString name = DecodeFileName(entry.Name);
        if (entry.IsFolder) {
            const QString path = dir.Path + PathSeparator + name;
            QByteArray native = dir.Native + '/' + entry.Name;
            keys.push_back({u'1' + path, '1' + native, std::move(entry)});
        } else {
            keys.push_back({u'0' + name, '0' + entry.Name, std::move(entry)});
        }
    }
    collator.Sort(
        keys, [](const TEntryKey &key) -> const QString & { return key.Key; },
        [](const TEntryKey &key) -> const QByteArray & { return key.Bytes; });
    return keys;
}

TWalkAhead::TWalkAhead(TWalkFolder base, TFolderListing listing, std::vector<TFolderId> ancestors)
    : FWalkPath(std::move(ancestors))
{
    FThread = std::thread([this, base = std::move(base), listing = std::move(listing)]() mutable {
        Run(std::move(base), std::move(listing));
    });
}

TWalkAhead::~TWalkAhead()
{
    if (FTakerFd >= 0)
        ::close(FTakerFd);
    FCancel = true;
    {
        const std::lock_guard lock(FMutex);
        FChunks.clear();
    }
    FChanged.notify_all();
    FThread.join();
}

void TWalkAhead::Run(TWalkFolder base, TFolderListing listing)
{
    try {
        FCollator = std::make_unique<TLocaleCollator>();
        FFilling.Steps.reserve(ChunkSize);
        FPublished = std::chrono::steady_clock::now();
        Walk(base, listing);
    } catch (...) {
        const std::lock_guard lock(FMutex);
        FError = std::current_exception();
    }
    Publish();
    {
        const std::lock_guard lock(FMutex);
        FEnded = true;
    }
    FChanged.notify_all();
}

void TWalkAhead::Walk(const TWalkFolder &dir, TFolderListing &listing)
{
    Emit(TWalkEvent::FolderBegin, dir.Path, QString(), dir.Native);
    // A folder already on the walk path is reached through a link back up the tree: it gets its
    // header and footer and is not entered again.
    const bool cycle =
        listing.Listed && std::find(FWalkPath.begin(), FWalkPath.end(), listing.Id) != FWalkPath.end();
    if (listing.Listed && !cycle) {
        FWalkPath.push_back(listing.Id);
        const std::vector<TEntryKey> keys =
            SortedEntryKeys(dir, listing.Entries, *FCollator, [this] { return !Cancelled(); });
        // The files come first, all opened through the folder's own descriptor, which is closed
        // before the subfolders are entered (a deep tree must not hold one open per level).
        int dirFd = -1;
        for (const TEntryKey &key : keys) {
            if (Cancelled())
                break;
            if (key.Key.at(0) == u'0') {
                const QStringView name = QStringView(key.Key).sliced(1);
                if (!key.Entry.IsRegular) {
                    Emit(TWalkEvent::Bookmark, name);
                } else if (FQueued.load(std::memory_order_relaxed) < TakerReadsBelow) {
                    Emit(TWalkEvent::Bookmark, name, QString(), key.Entry.Name, true);
                } else {
                    if (dirFd < 0)
                        dirFd = OpenFolder(dir.Native);
                    Emit(TWalkEvent::Bookmark, name, ReadUrl(dirFd, key.Entry.Name));
                }
            } else {
                if (dirFd >= 0) {
                    ::close(dirFd);
                    dirFd = -1;
                }
                const TWalkFolder sub{key.Key.mid(1), key.Bytes.mid(1)};
                TFolderListing subListing;
                subListing.Listed = ListFolder(sub.Native, subListing.Entries, subListing.Id);
                Walk(sub, subListing);
            }
        }
        if (dirFd >= 0)
            ::close(dirFd);
        FWalkPath.pop_back();
    }
    Emit(TWalkEvent::FolderEnd, QString());
}

void TWalkAhead::Emit(TWalkEvent::TKind kind, QStringView text, const QString &url, QByteArrayView bytes,
                      bool takerReads)
{
    FFilling.Steps.push_back({kind, !url.isNull(), takerReads, text.size(), url.size(), bytes.size()});
    FFilling.Texts += text;
    FFilling.Texts += url;
    FFilling.Bytes += bytes;
    if (FFilling.Steps.size() >= ChunkSize ||
        (FWaiting.load(std::memory_order_relaxed) &&
         std::chrono::steady_clock::now() - FPublished >= WaitingTakerDelay))
        Publish();
}

void TWalkAhead::Publish()
{
    if (FFilling.Steps.empty())
        return;
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FChunks.size() < MaxChunks || Cancelled(); });
        if (Cancelled()) {
            FFilling = {};
            return;
        }
        FChunks.push_back(std::move(FFilling));
        FQueued = FChunks.size();
    }
    FChanged.notify_all();
    FFilling = {};
    FFilling.Steps.reserve(ChunkSize);
    FPublished = std::chrono::steady_clock::now();
}

bool TWalkAhead::Next(TWalkEvent &event)
{
    if (FTaken == FTaking.Steps.size()) {
        std::unique_lock lock(FMutex);
        if (FChunks.empty()) {
            FWaiting = true;
            FChanged.wait(lock, [this] { return !FChunks.empty() || FEnded; });
            FWaiting = false;
        }
        if (FChunks.empty()) {
            if (FError)
                std::rethrow_exception(FError);
            return false;
        }
        FTaking = std::move(FChunks.front());
        FChunks.pop_front();
        FQueued = FChunks.size();
        FTaken = 0;
        FTakenText = 0;
        FTakenBytes = 0;
        lock.unlock();
        FChanged.notify_all();
    }
    const TChunk::TStep &step = FTaking.Steps[FTaken++];
    const QStringView texts(FTaking.Texts);
    event.Kind = step.Kind;
    event.Text = texts.sliced(FTakenText, step.TextLength).toString();
    FTakenText += step.TextLength;
    event.Url = step.HasUrl ? texts.sliced(FTakenText, step.UrlLength).toString() : QString();
    if (step.HasUrl && event.Url.isNull())
        event.Url = QString(u""_qs); // present, empty
    FTakenText += step.UrlLength;
    const QByteArrayView bytes = QByteArrayView(FTaking.Bytes).sliced(FTakenBytes, step.BytesLength);
    FTakenBytes += step.BytesLength;
    if (step.Kind == TWalkEvent::FolderBegin) {
        // Files come before subfolders: the bookmarks that follow are this folder's.
        if (FTakerFd >= 0)
            ::close(FTakerFd);
        FTakerFd = -1;
        FTakerFolder = bytes.toByteArray();
    } else if (step.TakerReads) {
        if (FTakerFd < 0)
            FTakerFd = OpenFolder(FTakerFolder);
        event.Url = ReadUrl(FTakerFd, bytes.toByteArray());
    }
    return true;
}
