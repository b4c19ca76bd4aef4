#include "generation/walkahead.h"

#include <algorithm>

#include "platform/profile.h"
#include "platform/text.h"

namespace {

// Steps handed over at once, and chunks that may wait: enough to keep both threads busy, little
// enough to keep memory flat.
constexpr size_t ChunkSize = 256;
constexpr size_t MaxChunks = 16;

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
    collator.Sort(keys, [](const TEntryKey &key) -> const QString & { return key.Key; },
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
        FFilling.reserve(ChunkSize);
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
    Emit(TWalkEvent::FolderBegin, dir.Path);
    // A folder already on the walk path is reached through a link back up the tree: it gets its
    // header and footer and is not entered again.
    const bool cycle =
        listing.Listed && std::find(FWalkPath.begin(), FWalkPath.end(), listing.Id) != FWalkPath.end();
    if (listing.Listed && !cycle) {
        FWalkPath.push_back(listing.Id);
        const std::vector<TEntryKey> keys =
            SortedEntryKeys(dir, listing.Entries, *FCollator, [this] { return !Cancelled(); });
        for (const TEntryKey &key : keys) {
            if (Cancelled())
                break;
            if (key.Key.at(0) == u'0') {
                const QString url = key.Entry.IsRegular ? ReadProfileString(dir.Native + '/' + key.Entry.Name,
                                                                            u"InternetShortcut", u"URL", QString(), false)
                                                        : QString();
                Emit(TWalkEvent::Bookmark, key.Key.mid(1), url);
            } else {
                const TWalkFolder sub{key.Key.mid(1), key.Bytes.mid(1)};
                TFolderListing subListing;
                subListing.Listed = ListFolder(sub.Native, subListing.Entries, subListing.Id);
                Walk(sub, subListing);
            }
        }
        FWalkPath.pop_back();
    }
    Emit(TWalkEvent::FolderEnd, QString());
}

void TWalkAhead::Emit(TWalkEvent::TKind kind, QString text, QString url)
{
    FFilling.push_back({kind, std::move(text), std::move(url)});
    if (FFilling.size() >= ChunkSize || FWaiting.load(std::memory_order_relaxed))
        Publish();
}

void TWalkAhead::Publish()
{
    if (FFilling.empty())
        return;
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FChunks.size() < MaxChunks || Cancelled(); });
        if (Cancelled()) {
            FFilling.clear();
            return;
        }
        FChunks.push_back(std::move(FFilling));
    }
    FChanged.notify_all();
    FFilling = {};
    FFilling.reserve(ChunkSize);
}

bool TWalkAhead::Next(TWalkEvent &event)
{
    if (FTaken == FTaking.size()) {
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
        FTaken = 0;
        lock.unlock();
        FChanged.notify_all();
    }
    event = std::move(FTaking[FTaken++]);
    return true;
}
