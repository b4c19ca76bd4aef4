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
#include "sources/folderplan.h"
#include "sources/inputs.h"
#include "sources/walkstep.h"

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

private:
    struct TEntriesWalk;
    struct TPlanning;

    // The planner's side: lists and sorts a folder and plans its entries, in the page's order.
    void PlanFolder(TPlanning &planning, const QString &path, const QByteArray &native, QStringView title,
                    TFolderListing &listing);
    // Makes the readers as many as wanted, as far as the descriptors the program may open allow.
    void StartReaders(TPlanning &planning, int wanted);
    // Sorts out what of a folder's entries the readers list ahead.
    void PlanEntries(TPlanning &planning, TEntriesWalk &walk, const QString &path, const QByteArray &native);
    void ListAhead(TPlanning &planning, TEntriesWalk &walk);
    // A bookmark's file, or one that may hold a URL: given to a job that reads it.
    void PlanFile(TPlanning &planning, const QString &path, const TEntryKey &key, TEntriesWalk &walk);
    void PlanSubfolder(TPlanning &planning, const QString &path, const TEntryKey &key, TEntriesWalk &walk);
    // The step thread's side: the step of a planned entry, its file read here where no other
    // thread has begun to read its job (reading: the job this thread reads file by file).
    void AddPlanned(TStepSink &sink, TPlanBatch &batch, size_t index, TReadJob *&reading);

    QString FBasePath;
    QByteArray FBaseNative;
    TSourceWants FWants;
    TSourceInputs *FInputs;
    std::unique_ptr<TFolderListing> FBaseListing; // once opened
    std::unique_ptr<TLocaleCollator> FCollator;
    std::vector<TFolderId> FAncestors;
    std::unordered_set<TFolderId, TFolderIdHash> FVisited;
    bool FNoMoreReaders = false; // too few descriptors left for more
};
