#include "sources/folderplan.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>

#include "platform/error.h"
#include "platform/profile.h"
#include "platform/text.h"

std::function<void(const QByteArray &name)> ShortcutOpenHook;
std::function<void(const QByteArray &native)> FolderListHook;

namespace {

TFd OpenFolder(const QByteArray &native)
{
    return TFd(OpenWaitingForDescriptor([&native] {
        return ::open(native.isEmpty() ? "/" : native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
}

// Opens the folder into fd to read its files through, unless it is open or was tried already:
// error keeps why it could not be opened (errno), and it is not tried again.
void OpenFolderOnce(const QByteArray &native, TFd &fd, int &error)
{
    if (!fd.Valid() && error == 0) {
        fd = OpenFolder(native);
        error = fd.Valid() ? 0 : errno;
    }
}

// The time of a shortcut's "Modified=": a FILETIME (100 ns since 1601) as the hex of its eight
// bytes, least significant first, which Windows may follow with more digits; in milliseconds
// since 1970.
qint64 ShortcutTime(QByteArrayView hex)
{
    hex = hex.trimmed();
    if (hex.size() < 16)
        return NoTime;
    quint64 ticks = 0;
    for (int i = 7; i >= 0; --i) {
        bool ok = false;
        const uint byte = hex.sliced(2 * i, 2).toUInt(&ok, 16);
        if (!ok || hex[2 * i] == '+' || hex[2 * i] == '-')
            return NoTime;
        ticks = ticks << 8 | byte;
    }
    constexpr quint64 From1601To1970 = 116'444'736'000'000'000ULL; // in 100 ns
    if (ticks <= From1601To1970 || ticks >= quint64(std::numeric_limits<qint64>::max()))
        return NoTime;
    return qint64((ticks - From1601To1970) / 10'000);
}

} // namespace

// Only the first section of each name counts, and the first key of a name in it. The URL is that
// of section "InternetShortcut.W" when it holds one, which Windows writes in UTF-7 for a URL with
// characters beyond the ANSI code page ("URL=" of "InternetShortcut" then has "?" in their
// place), otherwise that of "InternetShortcut". The time a bookmark was changed is the
// "Modified=" of "InternetShortcut" where Windows wrote one, else the file's modification time.
QString ReadShortcutUrl(int dirFd, int dirError, const QByteArray &name, int &error, qint64 *modified)
{
    if (dirFd < 0) {
        error = dirError;
        return QString();
    }
    if (ShortcutOpenHook)
        ShortcutOpenHook(name);
    TProfileLineReader reader;
    errno = 0;
    if (!reader.OpenAt(dirFd, name, false)) {
        error = errno;
        return QString();
    }
    error = 0;
    enum TSection
    {
        Other,
        Plain,
        Unicode,
    } section = Other;
    bool plainDone = false, unicodeDone = false;
    std::optional<QByteArray> plain, unicode, plainModified;
    QByteArrayView line;
    while (reader.NextLine(line)) {
        const TProfileLine parsed = ParseProfileLine(line);
        if (parsed.Kind == TProfileLine::Section) {
            plainDone = plainDone || section == Plain;
            unicodeDone = unicodeDone || section == Unicode;
            if (plainDone && unicodeDone)
                break;
            section = Other;
            if (!plainDone && ProfileNamesEqual(parsed.Name, u"InternetShortcut"))
                section = Plain;
            else if (!unicodeDone && ProfileNamesEqual(parsed.Name, u"InternetShortcut.W"))
                section = Unicode;
        } else if (section != Other && parsed.Kind == TProfileLine::Entry &&
                   ProfileNamesEqual(parsed.Name, u"URL")) {
            std::optional<QByteArray> &value = section == Plain ? plain : unicode;
            if (!value)
                value = parsed.Value.toByteArray();
        } else if (modified && section == Plain && parsed.Kind == TProfileLine::Entry && !plainModified &&
                   ProfileNamesEqual(parsed.Name, u"Modified")) {
            plainModified = parsed.Value.toByteArray();
        }
    }
    if (modified) {
        *modified = plainModified ? ShortcutTime(*plainModified) : NoTime;
        struct stat st;
        if (*modified == NoTime && ::fstat(reader.Fd(), &st) == 0)
            *modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    }
    const auto text = [](const QByteArray &value) { return ProfileValueText(value); };
    if (unicode) {
        const QString url = DecodeUtf7(text(*unicode));
        if (!url.isEmpty())
            return url;
    }
    return plain ? text(*plain) : QString();
}

namespace {

// How many batches the planner may be ahead of the step thread.
constexpr size_t BatchesAhead = 8;
constexpr int SlowSample = 32;

qint64 Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TFolderListing ListFolder(const QByteArray &native)
{
    if (FolderListHook)
        FolderListHook(native);
    TFolderListing listing;
    listing.Listed = ListFolder(native, listing.Entries, listing.Id, &listing.Error);
    return listing;
}

void TReadSpeed::Note(int count, int slow)
{
    int total = FCount.fetch_add(count, std::memory_order_relaxed) + count;
    const int slowTotal = FSlowCount.fetch_add(slow, std::memory_order_relaxed) + slow;
    if (total < SlowSample)
        return;
    // Most, not the average: on a local disk a thread put aside for a few milliseconds makes one
    // read slow, which would make the average of a sample so; a network share makes every read so.
    if (slowTotal > total / 2)
        Slow.store(true, std::memory_order_relaxed);
    // A new sample begins; whichever thread ends one begins it.
    if (FCount.compare_exchange_strong(total, 0, std::memory_order_relaxed))
        FSlowCount.fetch_sub(slowTotal, std::memory_order_relaxed);
}

int TReadFolder::Acquire(int &error)
{
    const std::lock_guard lock(FMutex);
    OpenFolderOnce(Native, FFd, FError);
    error = FError;
    return FFd.Get();
}

void TJob::Run()
{
    Work();
    FState.store(Done, std::memory_order_seq_cst);
    Signal();
}

void TJob::RunOrWait()
{
    if (!TryRun())
        WaitUntil([this] { return Finished(); });
}

void TReadJob::Prepare(std::shared_ptr<TReadFolder> folder, bool details)
{
    FFolderPath = folder->Path;
    FFolder = std::move(folder);
    FDetails = details;
    FNames.clear();
    FRead = 0;
    FSlow = 0;
    Reset();
}

quint32 TReadJob::Add(const QByteArray &name)
{
    if (FNames.capacity() < Files)
        FNames.reserve(Files);
    FNames.push_back(name);
    return quint32(FNames.size() - 1);
}

QStringView TReadJob::Url(size_t index) const
{
    const TResult &result = FResults[index];
    return result.Long.isNull() ? QStringView(FUrls).sliced(result.From, result.Length)
                                : QStringView(result.Long);
}

void TReadJob::ReadUpTo(size_t index)
{
    while (FRead <= index)
        ReadNext();
}

void TReadJob::ReadNext()
{
    const size_t i = FRead++;
    if (i == 0) {
        FResults.resize(FNames.size());
        FUrls.resize(0); // keeps its memory for the next files
    }
    int dirError = 0;
    const int dirFd = FFolder->Acquire(dirError);
    const qint64 began = Now();
    TResult &result = FResults[i];
    result = TResult();
    QString url =
        ReadShortcutUrl(dirFd, dirError, FNames[i], result.Error, FDetails ? &result.Modified : nullptr);
    result.HasUrl = !url.isNull();
    if (url.size() >= SharedTextLength) {
        result.Long = std::move(url);
    } else {
        result.From = FUrls.size();
        result.Length = url.size();
        FUrls.append(url);
    }
    FSlow += Now() - began > FSpeed.SlowNs;
}

void TReadJob::Work()
{
    while (FRead < FNames.size())
        ReadNext();
    FSpeed.Note(int(FNames.size()), FSlow);
    FFolder.reset();
}

TReadJob &TPlanBatch::NewJob(std::shared_ptr<TReadFolder> folder, bool details, TReadSpeed &speed)
{
    if (JobsUsed == Jobs.size())
        Jobs.push_back(std::make_unique<TReadJob>(speed));
    TReadJob &job = *Jobs[JobsUsed++];
    job.Prepare(std::move(folder), details);
    return job;
}

void TPlanBatch::Clear()
{
    Items.clear();
    JobsUsed = 0;
    ReadFrom = 0;
    StealFrom = 0;
}

TFolderPlan::TFolderPlan() = default;
TFolderPlan::~TFolderPlan() = default;

TPlanBatch &TFolderPlan::Filling()
{
    if (!FFilling) {
        {
            const std::lock_guard lock(FMutex);
            if (FFree.empty()) {
                FBatches.push_back(std::make_unique<TPlanBatch>());
                FFilling = FBatches.back().get();
            } else {
                FFilling = FFree.back();
                FFree.pop_back();
            }
        }
        FFilling->Clear();
    }
    return *FFilling;
}

void TFolderPlan::Give(bool readWhileWaiting)
{
    if (!FFilling || FFilling->Items.empty())
        return;
    std::unique_lock lock(FMutex);
    while (!FEnded && FQueued.size() >= BatchesAhead) {
        TReadJob *job = readWhileWaiting ? NewestUnbegun() : nullptr;
        if (!job) {
            FSpace.wait(lock);
            continue;
        }
        lock.unlock();
        job->Run();
        lock.lock();
    }
    if (FEnded)
        throw ERunStopped();
    FQueued.push_back(FFilling);
    FFilling = nullptr;
    lock.unlock();
    FGiven.notify_one();
    FWork.notify_all();
}

void TFolderPlan::GiveListing(std::shared_ptr<TListJob> job)
{
    {
        const std::lock_guard lock(FMutex);
        FListings.push_back(std::move(job));
    }
    FWork.notify_one();
}

void TFolderPlan::Finish(std::exception_ptr failure)
{
    {
        const std::lock_guard lock(FMutex);
        FFinished = true;
        FFailure = std::move(failure);
    }
    FGiven.notify_one();
}

TPlanBatch *TFolderPlan::Take()
{
    std::unique_lock lock(FMutex);
    if (FTaken) {
        FFree.push_back(FTaken);
        FTaken = nullptr;
    }
    if (FQueued.empty() && !FFinished) {
        FHungry.store(true, std::memory_order_relaxed);
        FGiven.wait(lock, [this] { return FFinished || !FQueued.empty(); });
        FHungry.store(false, std::memory_order_relaxed);
    }
    if (FQueued.empty()) {
        if (FFailure)
            std::rethrow_exception(FFailure);
        return nullptr;
    }
    FTaken = FQueued.front();
    FQueued.pop_front();
    lock.unlock();
    FSpace.notify_one();
    return FTaken;
}

void TFolderPlan::End()
{
    {
        const std::lock_guard lock(FMutex);
        FEnded = true;
    }
    FEndedFlag.store(true, std::memory_order_relaxed);
    FSpace.notify_all();
    FWork.notify_all();
}

// The first job of the oldest batches that no one has begun, now begun; a listing before all.
TJob *TFolderPlan::NextForReader(std::shared_ptr<TListJob> &listing)
{
    while (!FListings.empty()) {
        listing = std::move(FListings.front());
        FListings.pop_front();
        if (listing->Begin())
            return listing.get();
    }
    listing.reset();
    const auto next = [](TPlanBatch *batch) -> TJob * {
        for (; batch->ReadFrom < batch->JobsUsed; ++batch->ReadFrom) {
            TReadJob &job = *batch->Jobs[batch->ReadFrom];
            if (job.Begin())
                return &job;
        }
        return nullptr;
    };
    if (FTaken)
        if (TJob *job = next(FTaken))
            return job;
    for (TPlanBatch *batch : FQueued)
        if (TJob *job = next(batch))
            return job;
    return nullptr;
}

// The last job of the newest batches that no one has begun, now begun.
TReadJob *TFolderPlan::NewestUnbegun()
{
    for (auto batch = FQueued.rbegin(); batch != FQueued.rend(); ++batch) {
        for (; (*batch)->StealFrom < (*batch)->JobsUsed; ++(*batch)->StealFrom) {
            TReadJob &job = *(*batch)->Jobs[(*batch)->JobsUsed - 1 - (*batch)->StealFrom];
            if (job.Begin())
                return &job;
        }
    }
    return nullptr;
}

void TFolderPlan::Serve()
{
    std::unique_lock lock(FMutex);
    std::shared_ptr<TListJob> listing;
    while (!FEnded) {
        TJob *job = NextForReader(listing);
        if (!job) {
            FWork.wait(lock);
            continue;
        }
        lock.unlock();
        job->Run();
        listing.reset();
        lock.lock();
    }
}

TPlanReaders::~TPlanReaders()
{
    FPlan.End();
    for (std::thread &thread : FThreads)
        thread.join();
}

void TPlanReaders::Add(int count)
{
    for (int i = 0; i < count; ++i)
        FThreads.emplace_back([this] { FPlan.Serve(); });
}
