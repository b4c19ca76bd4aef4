#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/collation.h"
#include "platform/dirlist.h"
#include "platform/fd.h"
#include "sources/inputs.h"
#include "sources/walkstep.h"

// What listing one folder gave.
struct TFolderListing
{
    bool Listed = false;
    int Error = 0; // why it could not be listed (errno)
    std::vector<TDirEntry> Entries;
    TFolderId Id;
};
TFolderListing ListFolder(const QByteArray &native);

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
std::vector<TEntryKey> SortedEntryKeys(const QString &dirPath, const QByteArray &dirNative,
                                       std::vector<TDirEntry> &listed, const TLocaleCollator &collator,
                                       const std::function<bool()> &keep);

// The title of a folder: the part of its path behind the last separator.
QString FolderTitle(const QString &path);

// The bookmark title: the file name without a final ".url" (in any case).
QStringView StripUrlExtension(QStringView fileName);

// A folder tree of Internet shortcut files, walked depth first: files before subfolders, each
// sorted by the locale without regard to case. Links are followed; a folder met before in this
// run, or one above the base, gets its header and footer and is not entered (again).
class TFolderSource : public TStepSource
{
public:
    // With inputs, every folder listed is noted there.
    TFolderSource(QString basePath, QByteArray baseNative, TSourceWants wants = {},
                  TSourceInputs *inputs = nullptr);
    ~TFolderSource() override;

    // Files are read by several threads ahead of the walk once most reads take longer than this
    // (a network share), in ns; below 0, from the start.
    static inline std::atomic<qint64> SlowReadNs{250'000};
    // Fails when the base folder cannot be listed.
    void Open() override;
    void Run(TStepSink &sink) override;
    void Taken(TWalkStep &step) override;

private:
    class TJob;
    class TReadJob;
    class TListJob;
    class TReaders;
    struct TReadFolder;

    void Walk(TStepSink &sink, const QString &path, const QByteArray &native, QStringView title,
              TFolderListing &listing);
    // File reads timed on one thread, and how many of them were slow: most of a sample slow
    // starts the readers.
    struct TReadTimes
    {
        int Count = 0;
        int Slow = 0;
    };
    void NoteRead(TReadTimes &times, qint64 began);
    // Gives the readers the next few of a folder's shortcut files, for the taker to take.
    void GiveFiles(const std::shared_ptr<TReadFolder> &folder, const std::vector<const QByteArray *> &names,
                   size_t &given);

    QString FBasePath;
    QByteArray FBaseNative;
    TSourceWants FWants;
    TSourceInputs *FInputs;
    std::unique_ptr<TFolderListing> FBaseListing; // once opened
    std::unique_ptr<TLocaleCollator> FCollator;
    std::vector<TFolderId> FAncestors;
    std::unordered_set<TFolderId, TFolderIdHash> FVisited;
    // With a taker that completes the steps: the threads that read files and list folders ahead,
    // and the reading jobs given to them, in the walk's order, that the taker has still to take.
    std::unique_ptr<TReaders> FReaders;
    bool FNoReaders = false; // too few descriptors left for them
    std::mutex FJobsMutex;
    std::deque<std::shared_ptr<TReadJob>> FJobs;
    // Whether files were found slow to read; how many bookmarks the walk deferred, and how many
    // of them the taker reads itself (those deferred before the readers started).
    std::atomic<bool> FSlow{false};
    TReadTimes FWalkerReads;
    TReadTimes FTakerReads;
    size_t FDeferredAdded = 0;
    std::atomic<size_t> FOldDeferred{std::numeric_limits<size_t>::max()};
    // The taking side: the folder of the bookmarks being taken, its descriptor when the taker
    // reads them, and the readers' job being taken.
    QByteArray FTakerFolder;
    TFd FTakerFd;
    int FTakerError = 0; // why the folder could not be opened (errno)
    size_t FDeferredTaken = 0;
    std::shared_ptr<TReadJob> FTaking;
    size_t FTakingIndex = 0;
};
