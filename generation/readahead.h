#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <thread>

#include "sources/walkstep.h"

// A source run on a thread of its own, ahead of its taker: listing, sorting and reading go on
// while the taker expands templates. What the taker gets is what the source gives, in order; only
// the moment each folder and file is read differs. Memory stays bounded: the source waits while a
// few thousand steps wait to be taken.
//
// The taker never waits for long: Next() gives up after the time it is given, so that a window
// stays live. Ending the read-ahead never waits for the source either: a listing or read that
// hangs (a network folder that stopped answering) keeps only its own thread, which ends on its
// own once it can.
class TReadAhead
{
public:
    explicit TReadAhead(std::unique_ptr<TStepSource> source);
    ~TReadAhead(); // asks the source to stop; does not wait for it
    TReadAhead(const TReadAhead &) = delete;
    TReadAhead &operator=(const TReadAhead &) = delete;

    enum class TResult
    {
        Step,    // step holds the next step
        Waiting, // none came within the time given
        Ended,   // the source has given all its steps
    };
    // The next step, waiting at most wait for it. What the source raised is raised here, after
    // the steps it gave before.
    TResult Next(TWalkStep &step, std::chrono::milliseconds wait);

    // Waits, at most for bound, until no source started by a read-ahead is still running (so that
    // a program ending cuts none of them short while it cleans up). True when none is.
    static bool WaitForSources(std::chrono::milliseconds bound);

    // Steps handed over together, and how many such chunks may wait to be taken.
    static constexpr size_t ChunkSize = 256;
    static constexpr size_t MaxChunks = 16;

private:
    struct TChunk;
    struct TShared;
    class TProducer;

    std::shared_ptr<TShared> FShared;
    std::thread FThread;
    std::unique_ptr<TChunk> FTaking; // the taker's chunk
    size_t FTaken = 0;
    qsizetype FTakenText = 0;
    bool FTakingNulFree = false; // no text of the taker's chunk holds a NUL character
};
