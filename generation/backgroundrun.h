#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "generation/generator.h"
#include "platform/scheme.h"

// A run on a thread of its own, for a front end with an event loop (the window), which never
// waits on it: the run takes a copy of the front end's scheme when it starts, what the user
// changes meanwhile is handed to it and applies from its next block, and it reports by signals,
// which reach the front end on its own thread. Nothing of the front end is touched by the run.
class TBackgroundRun : public QObject
{
    Q_OBJECT

public:
    TBackgroundRun();
    // Stops a run that goes and waits for it to end.
    ~TBackgroundRun() override;
    TBackgroundRun(const TBackgroundRun &) = delete;
    TBackgroundRun &operator=(const TBackgroundRun &) = delete;

    // Starts a run of the scheme, when none goes; Finished() or Failed() follows.
    void Start(const TScheme &scheme);
    // Asks the run to end, when one goes: its folders are closed and its footer written.
    void Stop();
    // The front end's scheme as it is now, for the blocks the run makes from now on.
    void SchemeChanged(const TScheme &scheme);
    // From Start() until Finished() or Failed() is sent, when the run's thread has ended: what the
    // run wrote is the front end's to read then.
    bool Running() const { return FRunning.load(); }

    // The run's generator: its settings, the counts and the page of the last run. Only while no
    // run goes; the page as a run makes it, through WithPage().
    TPageGenerator &Generator() { return FGenerator; }
    const TPageGenerator &Generator() const { return FGenerator; }
    // Calls f with the page, as far as the run got where one goes.
    template <typename F> void WithPage(F f) const
    {
        const std::lock_guard lock(FGenerator.OutputMutex());
        f(FGenerator.Output());
    }
    // Makes the last run's page again, on this thread, from its kept steps and the scheme as it is
    // now (see TPageGenerator::RemakePage); false where no run goes or the steps cannot make it.
    bool RemakePage(const TScheme &scheme);
    // The folder the run walks, as last entered.
    QString CurrentFolder() const;
    // How far the check of the run's links has got, as last told.
    TLinkProgress LinkProgress() const;

    // For tests: the run waits once it has taken this many steps, until Resume(); Paused() tells
    // when it does.
    void PauseAfter(qint64 steps);
    bool Paused() const { return FPaused.load(); }
    void Resume();

signals:
    // A folder was entered: CurrentFolder() names the latest. Sent only when the last one was
    // received, so that thousands of folders do not queue thousands of signals.
    void FolderEntered();
    // The check of links got further: LinkProgress() says how far. Sent, as FolderEntered(), only
    // when the last one was received.
    void LinksChecking();
    void PartNotRead(const QString &problem);
    void Noticed(const QString &notice);
    // The run ended, stopped or not: the page and the counts are the generator's.
    void Finished();
    // The run could not be made (a source that cannot be read, a template's field): the last page
    // stays.
    void Failed(const QString &message);

    // From the run's thread as it ends; Finished() or Failed() follows once the thread is joined
    // on the front end's.
    void ThreadEnded(bool failed, const QString &message, QPrivateSignal);

private:
    // What the run tells, on its thread, turned into signals.
    class THost : public TRunHost
    {
    public:
        explicit THost(TBackgroundRun &run) : FRun(run) {}
        void BetweenSteps() override;
        void FolderEntered(const QString &path) override;
        void PartNotRead(const QString &problem) override { emit FRun.PartNotRead(problem); }
        void Noticed(const QString &notice) override { emit FRun.Noticed(notice); }
        void LinksChecking(const TLinkProgress &progress) override;

    private:
        TBackgroundRun &FRun;
    };
    void Join();

    THost FHost{*this};
    TScheme FScheme; // the run's own, changed between its steps
    TPageGenerator FGenerator{FScheme, FHost};
    std::thread FThread;
    std::atomic<bool> FRunning{false};
    mutable std::mutex FMutex;
    std::optional<TScheme> FPending;  // the front end's scheme, not yet taken by the run
    QString FFolder;                  // the folder last entered
    mutable bool FFolderSent = false; // a FolderEntered signal is on its way
    TLinkProgress FLinkProgress;
    mutable bool FLinksSent = false;
    // The test's pause.
    std::condition_variable FResumed;
    qint64 FPauseAfter = -1;
    std::atomic<bool> FPaused{false};
};
