#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/collation.h"
#include "platform/dirlist.h"

// A folder as the walk knows it: its path as shown and put into the page, and the bytes that open
// it (they differ only for names that are not valid UTF-8).
struct TWalkFolder
{
    QString Path;
    QByteArray Native;
};

// What listing one folder gave.
struct TFolderListing
{
    bool Listed = false;
    std::vector<TDirEntry> Entries;
    TFolderId Id;
};

// One key of a folder's entry list: "0" + name for a file, "1" + full path for a subfolder, so
// that files come before subfolders.
struct TEntryKey
{
    QString Key;
    QByteArray Bytes; // the key's own bytes, to order keys the locale finds equal
    TDirEntry Entry;
};

// The keys of a folder's entries in the order the walk takes them: by the locale without regard
// to case, then by their bytes. keep is asked after each entry and may end the list early.
std::vector<TEntryKey> SortedEntryKeys(const TWalkFolder &dir, std::vector<TDirEntry> &listed,
                                       const TLocaleCollator &collator, const std::function<bool()> &keep);

// The title of a folder: the part of its path behind the last separator.
QString FolderTitle(const QString &path);

// One step of the walk, in page order.
struct TWalkEvent
{
    enum TKind : unsigned char
    {
        FolderBegin, // Text: the folder's path
        Bookmark,    // Text: the file's name; Url: its URL, null when the file gave none
        FolderEnd,
    };
    TKind Kind = FolderBegin;
    QString Text;
    QString Url;
    // A title as a bookmarks file stores it. Otherwise a folder's title is the last name of its
    // path, and a bookmark's the file's name without ".url".
    bool TitleGiven = false;
    QString Title;
};

// Steps of a walk, taken one after the other.
class TWalkSteps
{
public:
    virtual ~TWalkSteps() = default;
    // The next step; false once the walk has ended.
    virtual bool Next(TWalkEvent &event) = 0;
};

// Steps made beforehand, from a bookmarks file.
class TStepList : public TWalkSteps
{
public:
    explicit TStepList(std::vector<TWalkEvent> steps) : FSteps(std::move(steps)) {}
    bool Next(TWalkEvent &event) override
    {
        if (FAt == FSteps.size())
            return false;
        event = std::move(FSteps[FAt++]);
        return true;
    }

private:
    std::vector<TWalkEvent> FSteps;
    size_t FAt = 0;
};

// The walk done ahead on a thread of its own: listing, sorting and reading the shortcut files in
// exactly the order of the walk, while the caller expands templates. What it yields is what the
// walk on the caller's thread would meet; only the moment each folder and file is read differs.
// Memory stays bounded: the thread waits while a few thousand steps are waiting to be taken.
// Reading files is most of a walk's work, so the taker reads a share of them itself, in Next(),
// the larger the less it has to do: that keeps both threads about equally busy.
class TWalkAhead : public TWalkSteps
{
public:
    // ancestors: the folders above the base, for cutting cycles.
    TWalkAhead(TWalkFolder base, TFolderListing listing, std::vector<TFolderId> ancestors);
    ~TWalkAhead() override; // ends the walk where it is
    TWalkAhead(const TWalkAhead &) = delete;
    TWalkAhead &operator=(const TWalkAhead &) = delete;

    bool Next(TWalkEvent &event) override;

private:
    // Steps handed over together. Their texts stand in one block, so that handing over costs two
    // allocations, not one per text: memory taken on one thread and given back on the other is
    // what makes two threads wait for each other in the allocator.
    struct TChunk
    {
        struct TStep
        {
            TWalkEvent::TKind Kind;
            bool HasUrl;
            bool TakerReads; // a bookmark whose file the taker reads; Bytes hold its name
            qsizetype TextLength;
            qsizetype UrlLength;
            qsizetype BytesLength; // FolderBegin: the folder's native path
        };
        std::vector<TStep> Steps;
        QString Texts;
        QByteArray Bytes;
    };

    void Run(TWalkFolder base, TFolderListing listing);
    void Walk(const TWalkFolder &dir, TFolderListing &listing);
    void Emit(TWalkEvent::TKind kind, QStringView text, const QString &url = QString(),
              QByteArrayView bytes = {}, bool takerReads = false);
    void Publish();
    bool Cancelled() const { return FCancel.load(std::memory_order_relaxed); }

    std::vector<TFolderId> FWalkPath;
    std::unique_ptr<TLocaleCollator> FCollator;
    TChunk FFilling; // the walking thread's chunk in progress
    std::chrono::steady_clock::time_point FPublished;

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TChunk> FChunks;
    bool FEnded = false;
    std::exception_ptr FError;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FWaiting{false}; // the taker waits: hand over what there is
    std::atomic<size_t> FQueued{0};    // chunks waiting to be taken

    TChunk FTaking; // the taker's chunk
    size_t FTaken = 0;
    qsizetype FTakenText = 0;
    qsizetype FTakenBytes = 0;
    QByteArray FTakerFolder; // the folder of the bookmarks being taken, and its descriptor
    int FTakerFd = -1;
    std::thread FThread;
};
