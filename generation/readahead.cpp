#include "generation/readahead.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// A taker that waits gets what there is after a short while, rather than a whole chunk once a slow
// file system has given it; handing over every step at once would cost a wake-up for each.
constexpr std::chrono::milliseconds WaitingTakerDelay(2);
// What the texts of the chunks waiting to be taken may take together: a source of long texts (a
// bookmark's tags of megabytes, again and again) waits for its taker rather than running ahead by
// gigabytes. A chunk is handed over when its texts reach a share of it, whatever its steps.
constexpr qsizetype MaxQueuedTextBytes = 32 * 1024 * 1024;
constexpr qsizetype MaxChunkTextBytes = MaxQueuedTextBytes / 8;
// Emptied chunks kept for the source to fill again.
constexpr size_t MaxSpareChunks = 2;
constexpr size_t MaxSpareBytes = 1024 * 1024;

// Sources still running, of all read-aheads. Never destroyed: a source's thread may still be
// ending while the program ends.
struct TRunning
{
    std::mutex Mutex;
    std::condition_variable Changed;
    int Count = 0;
};
TRunning &Running()
{
    static auto *running = new TRunning;
    return *running;
}

} // namespace

// Steps handed over together. Their texts stand in one block, so that handing over costs two
// allocations, not one per text: memory taken on one thread and given back on the other is what
// makes two threads wait for each other in the allocator.
struct TReadAhead::TChunk
{
    // A step's texts stand one after the other in Texts: here are their lengths (a text is far
    // shorter than 4 GiB: a bookmarks file is at most 512 MiB). A step is plain bytes, so that a
    // chunk is copied as a block.
    struct TStep
    {
        TWalkStep::TKind Kind;
        bool HasUrl;
        bool Toolbar;
        // Each text's length; for a long text shared (its bit in Shared), its index in Strings.
        TStepTexts<quint32> Lengths;
        quint16 Shared;
        qint64 Added;
        qint64 Modified;
        // The icon: kept by reference where it lasts as long as the source, else one of Icons
        // (its index + 1; 0: none), shared with the source's. The source's thread then never
        // counts references that the taker counts too.
        const QByteArray *LastingIcon;
        quint32 Icon;
    };
    static_assert(std::is_trivially_copyable_v<TStep>);
    static_assert(StepTextCount <= 16);
    std::vector<TStep> Steps;
    std::vector<QByteArray> Icons;
    std::vector<QString> Strings; // long texts, shared with the source
    std::u16string Texts;
    qsizetype TextBytes = 0; // what the texts take, the shared ones included

    void Clear()
    {
        Steps.clear();
        Icons.clear();
        Strings.clear();
        Texts.clear();
        TextBytes = 0;
    }
    // Whether the room for its texts grew large for texts of a rare size: not kept for later.
    bool LargeRoom() const { return 2 * Texts.capacity() > MaxSpareBytes; }
    // Makes this chunk a copy of what from holds, in this chunk's memory where it has room (its
    // icons move), and empties from, which keeps its room unless that is large.
    void TakeFrom(TChunk &from)
    {
        Steps.assign(from.Steps.begin(), from.Steps.end());
        Icons.swap(from.Icons);
        Strings.swap(from.Strings);
        TextBytes = from.TextBytes;
        Texts.assign(from.Texts);
        from.Clear();
        if (from.LargeRoom()) {
            from.Texts.shrink_to_fit();
        }
    }
};

struct TReadAhead::TShared
{
    std::unique_ptr<TStepSource> Source;
    // The chunk being filled. Its lock is the source's but for a moment: a taker that has waited
    // in vain takes what is there, so that a source stuck in a read holds back none of the steps
    // it made before. Taken before Mutex where both are held. Its memory stays with the source's
    // thread: what it holds is copied into a chunk to hand over. Writing step after step into
    // memory the taker had read made each step wait for the taker's processor to give it up.
    std::mutex FillingMutex;
    TChunk Filling;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<TChunk> Chunks;
    // Chunks the taker is done with, emptied, for the source to fill again: their memory is warm
    // and stays on the thread that took it.
    std::vector<TChunk> Spare;
    bool Ended = false;
    std::exception_ptr Error;
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Waiting{false}; // the taker waits: hand over what there is
    std::atomic<size_t> Queued{0};    // chunks waiting to be taken
    qsizetype QueuedTextBytes = 0;    // what their texts take (under Mutex)
};

// The source's side: packs steps into chunks and hands them over.
class TReadAhead::TProducer : public TStepSink
{
public:
    explicit TProducer(TShared &shared) : FShared(shared)
    {
        const std::lock_guard lock(FShared.FillingMutex);
        FShared.Filling.Steps.reserve(ChunkSize);
        FPublished = std::chrono::steady_clock::now();
    }

    void Add(const TStepView &step) override
    {
        if (FShared.Cancel.load(std::memory_order_relaxed))
            throw ERunStopped();
        std::unique_lock lock(FShared.FillingMutex);
        TChunk &filling = FShared.Filling;
        quint32 icon = 0;
        if (step.Icon && !step.IconLasts) {
            filling.Icons.push_back(*step.Icon);
            icon = quint32(filling.Icons.size());
        }
        TChunk::TStep &packed = filling.Steps.emplace_back();
        packed.Kind = step.Kind;
        packed.HasUrl = step.HasUrl;
        packed.Toolbar = step.Toolbar;
        packed.Shared = 0;
        packed.Added = step.Added;
        packed.Modified = step.Modified;
        packed.LastingIcon = step.IconLasts ? step.Icon : nullptr;
        packed.Icon = icon;
        for (size_t i = 0; i < StepTextCount; ++i) {
            const QStringView text = step.Texts[i];
            // Most of a step's texts are empty; a long one given as a string is shared.
            filling.TextBytes += 2 * text.size();
            if (const QString *shared = step.SharedString(i)) {
                packed.Shared |= quint16(1u << i);
                packed.Lengths[i] = quint32(filling.Strings.size());
                filling.Strings.push_back(*shared);
            } else {
                packed.Lengths[i] = quint32(text.size());
                if (!text.isEmpty())
                    filling.Texts.append(text.utf16(), size_t(text.size()));
            }
        }
        if (filling.Steps.size() >= ChunkSize || filling.TextBytes >= MaxChunkTextBytes ||
            (FShared.Waiting.load(std::memory_order_relaxed) &&
             std::chrono::steady_clock::now() - FPublished >= WaitingTakerDelay))
            Publish(lock);
    }
    bool KeepGoing() override { return !FShared.Cancel.load(std::memory_order_relaxed); }
    bool StopAsked() const override { return FShared.Cancel.load(std::memory_order_relaxed); }

    // Hands over what is filled, waiting while the queue is full.
    void Publish()
    {
        std::unique_lock lock(FShared.FillingMutex);
        Publish(lock);
    }

private:
    void Publish(std::unique_lock<std::mutex> &fillingLock)
    {
        if (!FShared.Filling.Steps.empty()) {
            std::unique_lock lock(FShared.Mutex);
            FShared.Changed.wait(lock, [this] {
                return (FShared.Chunks.size() < MaxChunks &&
                        (FShared.Chunks.empty() || FShared.QueuedTextBytes < MaxQueuedTextBytes)) ||
                       FShared.Cancel;
            });
            if (FShared.Cancel)
                throw ERunStopped();
            TChunk handed;
            if (!FShared.Spare.empty()) {
                handed = std::move(FShared.Spare.back());
                FShared.Spare.pop_back();
            }
            lock.unlock();
            // Only the taker takes chunks from the queue: there is room for this one still.
            handed.TakeFrom(FShared.Filling);
            lock.lock();
            FShared.QueuedTextBytes += handed.TextBytes;
            FShared.Chunks.push_back(std::move(handed));
            FShared.Queued = FShared.Chunks.size();
        }
        fillingLock.unlock();
        FShared.Changed.notify_all();
        FPublished = std::chrono::steady_clock::now();
    }

    TShared &FShared;
    std::chrono::steady_clock::time_point FPublished;
};

TReadAhead::TReadAhead(std::unique_ptr<TStepSource> source)
    : FShared(std::make_shared<TShared>()), FTaking(std::make_unique<TChunk>())
{
    FShared->Source = std::move(source);
    {
        const std::lock_guard lock(Running().Mutex);
        ++Running().Count;
    }
    // The thread holds the shared state, so that it may outlive this object.
    FThread = std::thread([shared = FShared]() mutable {
        std::exception_ptr error;
        try {
            TProducer producer(*shared);
            try {
                shared->Source->Run(producer);
            } catch (const ERunStopped &) {
            } catch (...) {
                error = std::current_exception();
            }
            // The steps given before an error are taken before it.
            producer.Publish();
        } catch (const ERunStopped &) {
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
        {
            const std::lock_guard lock(shared->Mutex);
            shared->Error = std::move(error);
            shared->Ended = true;
        }
        shared->Changed.notify_all();
        // The source, and what it holds, goes before the thread counts as ended.
        shared.reset();
        const std::lock_guard lock(Running().Mutex);
        --Running().Count;
        Running().Changed.notify_all();
    });
}

TReadAhead::~TReadAhead()
{
    FShared->Cancel = true;
    bool ended;
    {
        const std::lock_guard lock(FShared->Mutex);
        FShared->Chunks.clear();
        ended = FShared->Ended;
    }
    FShared->Changed.notify_all();
    // A source that has given all its steps is ending: wait for that moment. Any other may be
    // stuck in a read, and ends on its own.
    if (ended)
        FThread.join();
    else
        FThread.detach();
}

bool TReadAhead::WaitForSources(std::chrono::milliseconds bound)
{
    std::unique_lock lock(Running().Mutex);
    return Running().Changed.wait_for(lock, bound, [] { return Running().Count == 0; });
}

TReadAhead::TResult TReadAhead::Next(TWalkStep &step, std::chrono::milliseconds wait)
{
    TShared &shared = *FShared;
    if (FTaken == FTaking->Steps.size()) {
        std::unique_lock lock(shared.Mutex);
        if (shared.Chunks.empty() && !shared.Ended) {
            shared.Waiting = true;
            shared.Changed.wait_for(lock, wait, [&shared] { return !shared.Chunks.empty() || shared.Ended; });
            shared.Waiting = false;
        }
        if (shared.Chunks.empty() && !shared.Ended) {
            // Waited in vain: take what the source has filled, unless it is busy with it.
            lock.unlock();
            std::unique_lock filling(shared.FillingMutex, std::try_to_lock);
            if (!filling.owns_lock())
                return TResult::Waiting;
            lock.lock();
            if (shared.Chunks.empty() && !shared.Filling.Steps.empty()) {
                shared.QueuedTextBytes += shared.Filling.TextBytes;
                shared.Chunks.push_back(std::move(shared.Filling));
                shared.Filling = {};
            }
        }
        if (shared.Chunks.empty()) {
            if (!shared.Ended)
                return TResult::Waiting;
            // The error goes to this thread alone: the source's thread keeps no part of it.
            if (shared.Error)
                std::rethrow_exception(std::exchange(shared.Error, nullptr));
            return TResult::Ended;
        }
        // The chunk taken before goes back to the source, emptied, unless it has enough or the
        // chunk grew large for texts of a rare size.
        if (shared.Spare.size() < MaxSpareChunks && FTaking->Steps.capacity() > 0 && !FTaking->LargeRoom()) {
            FTaking->Clear();
            shared.Spare.push_back(std::move(*FTaking));
        }
        *FTaking = std::move(shared.Chunks.front());
        shared.Chunks.pop_front();
        shared.QueuedTextBytes -= FTaking->TextBytes;
        shared.Queued = shared.Chunks.size();
        FTaken = 0;
        FTakenText = 0;
        lock.unlock();
        // One look over all the chunk's texts, not two for each step.
        FTakingNulFree =
            !QStringView(FTaking->Texts.data(), qsizetype(FTaking->Texts.size())).contains(QChar(0));
        shared.Changed.notify_all();
    }
    TChunk::TStep &packed = FTaking->Steps[FTaken++];
    const QStringView texts(FTaking->Texts.data(), qsizetype(FTaking->Texts.size()));
    const auto text = [&](qsizetype length) {
        const QStringView view = texts.sliced(FTakenText, length);
        FTakenText += length;
        return view;
    };
    TStepView view{.Kind = packed.Kind};
    for (size_t i = 0; i < StepTextCount; ++i) {
        if (packed.Shared & (1u << i))
            view.Set(TStepText(i), FTaking->Strings[packed.Lengths[i]]);
        else
            view.Texts[i] = text(packed.Lengths[i]);
    }
    view.HasUrl = packed.HasUrl;
    view.Added = packed.Added;
    view.Modified = packed.Modified;
    view.Toolbar = packed.Toolbar;
    view.Icon = packed.LastingIcon;
    StepFromView(view, step);
    // A shared text is none of the chunk's texts: the taker looks at it itself.
    step.NulFree = FTakingNulFree && packed.Shared == 0;
    // An icon of its own the step takes over: no reference to it is counted on this thread.
    if (!packed.LastingIcon)
        step.Icon = packed.Icon != 0 ? std::move(FTaking->Icons[packed.Icon - 1]) : QByteArray();
    return TResult::Step;
}
