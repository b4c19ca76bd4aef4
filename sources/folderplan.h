#pragma once

// The threads of a folder walk and what passes between them. A planner lists and sorts the
// folders and hands what it finds, in the page's order, to the thread that makes the steps, in
// batches; a batch's shortcut files are read by jobs of a few files each, which whichever thread
// begins first runs: the step thread when it comes to one, the planner while it is far enough
// ahead, and readers where files are slow to read. Every batch goes back to the planner once its
// steps are made and is filled again, so that strings and buffers are made and given back on one
// thread, not passed from one thread's memory to another's for each file.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dirlist.h"
#include "platform/fd.h"
#include "sources/walkstep.h"

// Called before a shortcut file is opened: tests hold a reading there, as a file on a network
// share that stopped answering holds its open.
extern std::function<void(const QByteArray &name)> ShortcutOpenHook;
// Called before a folder is listed, with its path.
extern std::function<void(const QByteArray &native)> FolderListHook;

// What listing one folder gave.
struct TFolderListing
{
    bool Listed = false;
    int Error = 0; // why it could not be listed (errno)
    std::vector<TDirEntry> Entries;
    TFolderId Id;
};
TFolderListing ListFolder(const QByteArray &native);

// The URL of a shortcut file in the folder open as dirFd (null: the file gives none; dirFd below
// 0: the folder could not be opened, for dirError). error receives why the file could not be
// opened, or 0; with modified, when the bookmark was last changed.
QString ReadShortcutUrl(int dirFd, int dirError, const QByteArray &name, int &error, qint64 *modified);

// How fast files are read: where most of a sample of reads took longer than SlowNs (a network
// share), they are found slow, and readers are started.
struct TReadSpeed
{
    explicit TReadSpeed(qint64 slowNs) : SlowNs(slowNs), Slow(slowNs < 0) {}
    // Reads made by one thread, and how many of them were slow.
    void Note(int count, int slow);

    const qint64 SlowNs;
    std::atomic<bool> Slow;

private:
    std::atomic<int> FCount{0};
    std::atomic<int> FSlowCount{0};
};

// A folder whose shortcut files are read by jobs: the first job to run opens it, and it is closed
// once neither a job nor the planner holds it, so that only the folders being read hold a
// descriptor.
struct TReadFolder
{
    TReadFolder(QString path, QByteArray native) : Path(std::move(path)), Native(std::move(native)) {}
    // The folder's descriptor, opened on first use; below 0 where it cannot be opened, for error.
    int Acquire(int &error);

    const QString Path;
    const QByteArray Native;

private:
    std::mutex FMutex;
    TFd FFd;
    int FError = 0;
};

// Work that runs once, on whichever thread begins it first.
class TJob
{
public:
    virtual ~TJob() = default;
    // Claims the job: true for the one caller that is to run it.
    bool Begin()
    {
        int expected = Queued;
        return FState.compare_exchange_strong(expected, Running, std::memory_order_acq_rel);
    }
    // Runs a job this thread has begun.
    void Run();
    bool TryRun() { return Begin() && (Run(), true); }
    bool Begun() const { return FState.load(std::memory_order_relaxed) != Queued; }
    bool Finished() const { return FState.load(std::memory_order_seq_cst) == Done; }
    // Runs the job here when no one has begun it, else waits until it is done.
    void RunOrWait();

protected:
    virtual void Work() = 0;
    // Makes a job that is done ready to be filled and run again.
    void Reset()
    {
        FWaiting.store(false, std::memory_order_relaxed);
        FState.store(Queued, std::memory_order_relaxed);
    }

private:
    // Wakes the threads in WaitUntil; called once what they wait for is stored (sequentially
    // consistent, as ready reads it).
    void Signal()
    {
        if (FWaiting.load(std::memory_order_seq_cst)) {
            const std::lock_guard lock(FMutex);
            FChanged.notify_all();
        }
    }
    template <typename Ready> void WaitUntil(Ready ready)
    {
        if (ready())
            return;
        std::unique_lock lock(FMutex);
        FWaiting.store(true, std::memory_order_seq_cst);
        FChanged.wait(lock, ready);
    }

    enum
    {
        Queued,
        Running,
        Done,
    };
    std::atomic<int> FState{Queued};
    // A thread waits for a job only now and then: the job's lock is taken only when one does.
    std::atomic<bool> FWaiting{false};
    std::mutex FMutex;
    std::condition_variable FChanged;
};

// Reads the URLs of a few files of one folder.
class TReadJob final : public TJob
{
public:
    static constexpr size_t Files = 8;
    struct TResult
    {
        qsizetype From = 0; // of the URL in the job's text
        qsizetype Length = 0;
        bool HasUrl = false;
        int Error = 0;
        qint64 Modified = NoTime;
        QString Long; // a URL long enough to be shared rather than copied
    };
    explicit TReadJob(TReadSpeed &speed) : FSpeed(speed) {}
    // The job reads files of folder from now on; with details, when each was changed too.
    void Prepare(std::shared_ptr<TReadFolder> folder, bool details);
    // A file to read, and its index among the job's.
    quint32 Add(const QByteArray &name);
    bool Full() const { return FNames.size() >= Files; }
    const QString &FolderPath() const { return FFolderPath; }
    size_t Count() const { return FNames.size(); }
    // The thread that began the job reads its files up to the one of the index, so that each
    // file's step can be made as soon as it is read; Run() reads the rest. Other threads wait
    // until the job is done.
    void ReadUpTo(size_t index);
    // What reading the file of the index gave, once it is read.
    const TResult &Result(size_t index) const { return FResults[index]; }
    QStringView Url(size_t index) const;

protected:
    void Work() override;

private:
    void ReadNext();

    TReadSpeed &FSpeed;
    std::shared_ptr<TReadFolder> FFolder;
    QString FFolderPath;
    bool FDetails = false;
    std::vector<QByteArray> FNames;
    std::vector<TResult> FResults;
    QString FUrls;    // the URLs read, one after another
    size_t FRead = 0; // files read, by the thread that began the job
    int FSlow = 0;
};

// Lists a subfolder ahead of the walk.
class TListJob final : public TJob
{
public:
    explicit TListJob(QByteArray native) : FNative(std::move(native)) {}
    TFolderListing Listing;

protected:
    void Work() override { Listing = ListFolder(FNative); }

private:
    QByteArray FNative;
};

// One thing the planner found, in the page's order.
struct TPlanned
{
    enum TKind : quint8
    {
        FolderBegin,
        File,
        FolderEnd,
    };
    TKind Kind = FolderEnd;
    bool Shortcut = false;   // a file named as one
    quint32 Index = 0;       // of the file in Job
    TReadJob *Job = nullptr; // that reads the file; none for one that is not read
    QString Title{};         // a file's: its key, a mark and its name
    QString Problem{};
    QByteArray Entered{}; // a folder's path, where it is entered
};

// What the planner hands over at once, and the jobs that read its files.
struct TPlanBatch
{
    // A job for files of folder, among the batch's.
    TReadJob &NewJob(std::shared_ptr<TReadFolder> folder, bool details, TReadSpeed &speed);
    // Empties the batch to fill it again, on the planner's thread, which made what it holds.
    void Clear();

    std::vector<TPlanned> Items;
    std::vector<std::unique_ptr<TReadJob>> Jobs; // the first JobsUsed are the batch's
    size_t JobsUsed = 0;
    size_t ReadFrom = 0;  // the first job readers have not tried
    size_t StealFrom = 0; // from the last: the first job the planner has not tried
};

// The batches between the planner and the step thread, and the jobs the readers run.
class TFolderPlan
{
public:
    TFolderPlan();
    ~TFolderPlan();
    TFolderPlan(const TFolderPlan &) = delete;
    TFolderPlan &operator=(const TFolderPlan &) = delete;

    // The planner's side. The batch being filled.
    TPlanBatch &Filling();
    // Hands over the batch being filled, waiting while the step thread is far enough behind; with
    // readWhileWaiting, the planner runs the last jobs that no one has begun meanwhile. Throws
    // ERunStopped once the step thread has ended.
    void Give(bool readWhileWaiting);
    bool Hungry() const { return FHungry.load(std::memory_order_relaxed); }
    // A folder's listing for the readers to make ahead.
    void GiveListing(std::shared_ptr<TListJob> job);
    // The planner is done: with what ended it where it failed.
    void Finish(std::exception_ptr failure);

    // The step thread's side. The next batch, waiting for it; the one taken before goes back to
    // the planner. Null once the planner is done and all is taken; rethrows what ended it.
    TPlanBatch *Take();
    // The step thread has ended: the planner and the readers stop at their next step.
    void End();
    bool Ended() const { return FEndedFlag.load(std::memory_order_relaxed); }

    // A reader's side: runs jobs, the oldest first, until the step thread ends.
    void Serve();

private:
    TJob *NextForReader(std::shared_ptr<TListJob> &listing);
    TReadJob *NewestUnbegun();

    std::mutex FMutex;
    std::condition_variable FGiven; // to the step thread
    std::condition_variable FSpace; // to the planner
    std::condition_variable FWork;  // to the readers
    std::vector<std::unique_ptr<TPlanBatch>> FBatches;
    std::vector<TPlanBatch *> FFree;
    TPlanBatch *FFilling = nullptr;
    std::deque<TPlanBatch *> FQueued;
    TPlanBatch *FTaken = nullptr;
    std::deque<std::shared_ptr<TListJob>> FListings;
    bool FFinished = false;
    bool FEnded = false;
    std::exception_ptr FFailure;
    std::atomic<bool> FEndedFlag{false};
    std::atomic<bool> FHungry{false};
};

// The readers of a plan; they end with it.
class TPlanReaders
{
public:
    explicit TPlanReaders(TFolderPlan &plan) : FPlan(plan) {}
    ~TPlanReaders();
    TPlanReaders(const TPlanReaders &) = delete;
    TPlanReaders &operator=(const TPlanReaders &) = delete;
    void Add(int count);
    int Count() const { return int(FThreads.size()); }

private:
    TFolderPlan &FPlan;
    std::vector<std::thread> FThreads;
};
