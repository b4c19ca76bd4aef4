/*
 * Runs the generator on a worker thread and reports to the thread that owns the object. FMutex
 * guards what both sides touch during a run: the pending scheme, the folder, the link progress and
 * the pause limit. FScheme is set by the caller before a run and replaced by the worker between
 * steps.
 */
#include "generation/backgroundrun.h"

#include <QMetaObject>
#include <exception>

#include "platform/error.h"

TBackgroundRun::TBackgroundRun()
{
    // Queued, so that the handler runs on the owner's thread: the worker cannot join itself.
    // FRunning is cleared after the join and before the signals, so a slot may call Start again.
    connect(
        this, &TBackgroundRun::ThreadEnded, this,
        [this](bool failed, const QString &message) {
            Join();
            FRunning = false;
            if (failed)
                emit Failed(message);
            else
                emit Finished();
        },
        Qt::QueuedConnection);
}

TBackgroundRun::~TBackgroundRun()
{
    // A paused worker wakes only through Resume, without which Join would wait forever.
    Stop();
    Resume();
    Join();
}

void TBackgroundRun::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void TBackgroundRun::Start(const TScheme &scheme)
{
    if (FRunning.exchange(true))
        return;
    FScheme = scheme;
    {
        const std::lock_guard lock(FMutex);
        // A scheme left from the last run would otherwise replace the new one at the first step.
        FPending.reset();
        FFolder.clear();
        FFolderSent = false;
        FLinkProgress = TLinkProgress();
        FLinksSent = false;
    }
    FThread = std::thread([this] {
        bool failed = true;
        QString failure;
        try {
            FGenerator.Start();
            failed = false;
        } catch (const EPulmekError &error) {
            failure = error.Message();
        } catch (const std::exception &error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        emit ThreadEnded(failed, failure, QPrivateSignal());
    });
}

void TBackgroundRun::Stop()
{
    if (FRunning)
        FGenerator.Stop();
}

void TBackgroundRun::SchemeChanged(const TScheme &scheme)
{
    if (!FRunning)
        return;
    const std::lock_guard lock(FMutex);
    FPending = scheme;
}

bool TBackgroundRun::RemakePage(const TScheme &scheme)
{
    if (FRunning)
        return false;
    Join();
    FScheme = scheme;
    return FGenerator.RemakePage();
}

QString TBackgroundRun::CurrentFolder() const
{
    const std::lock_guard lock(FMutex);
    // Cleared under the same lock as the read, so the next folder entered is signalled again.
    FFolderSent = false;
    return FFolder;
}

TLinkProgress TBackgroundRun::LinkProgress() const
{
    const std::lock_guard lock(FMutex);
    FLinksSent = false;
    return FLinkProgress;
}

void TBackgroundRun::PauseAfter(qint64 steps)
{
    const std::lock_guard lock(FMutex);
    FPauseAfter = steps;
}

void TBackgroundRun::Resume()
{
    {
        const std::lock_guard lock(FMutex);
        FPauseAfter = -1;
    }
    FResumed.notify_all();
}

void TBackgroundRun::THost::BetweenSteps()
{
    TBackgroundRun &run = FRun;
    std::unique_lock lock(run.FMutex);
    if (run.FPauseAfter >= 0 && run.FGenerator.StepCount() >= run.FPauseAfter) {
        run.FPaused = true;
        // Waiting releases the mutex, so the owner can still read progress or hand over a scheme,
        // which is taken on waking.
        run.FResumed.wait(lock, [&run] { return run.FPauseAfter < 0; });
        run.FPaused = false;
    }
    // What the user changed meanwhile: from the next block on.
    if (run.FPending) {
        run.FScheme = std::move(*run.FPending);
        run.FPending.reset();
    }
}

void TBackgroundRun::THost::FolderEntered(const QString &path)
{
    TBackgroundRun &run = FRun;
    {
        const std::lock_guard lock(run.FMutex);
        run.FFolder = path;
        // Three folders entered before CurrentFolder is called give one signal and the third path.
        if (std::exchange(run.FFolderSent, true))
            return;
    }
    emit run.FolderEntered();
}

void TBackgroundRun::THost::LinksChecking(const TLinkProgress &progress)
{
    TBackgroundRun &run = FRun;
    {
        const std::lock_guard lock(run.FMutex);
        run.FLinkProgress = progress;
        if (std::exchange(run.FLinksSent, true))
            return;
    }
    // Emitted after the lock is released, since a directly connected slot calling LinkProgress
    // would lock FMutex again.
    emit run.LinksChecking();
}
