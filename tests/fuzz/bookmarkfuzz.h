#pragma once

// The shared body of the bookmark file readers' fuzz targets: the reader, given the input as a
// file, either raises its error or gives steps that open and close folders in pairs, with the base
// first and last, never deeper than the limit. The input's first bytes also go through every kind's
// test of what a file is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzzutil.h"
#include "platform/fd.h"
#include "sources/bookmarkfile.h"

class TCheckingSink : public TStepSink
{
public:
    void Add(const TStepView &step) override
    {
        FUZZ_CHECK(!FEnded, "a step after the base was ended");
        FUZZ_CHECK(FCount > 0 || step.Kind == TWalkStep::FolderBegin, "the base is not first");
        ++FCount;
        if (step.Kind == TWalkStep::FolderBegin) {
            ++FDepth;
            FUZZ_CHECK(FDepth <= MaxFolderDepth + 1, "folders nested deeper than the limit");
        } else if (step.Kind == TWalkStep::FolderEnd) {
            --FDepth;
            FEnded = FDepth == 0;
        }
        FUZZ_CHECK(FDepth > 0 || FEnded, "a step outside the base");
    }
    bool KeepGoing() override { return true; }
    bool Ended() const { return FEnded; }

private:
    int FDepth = 0;
    size_t FCount = 0;
    bool FEnded = false;
};

template <typename Reader> int FuzzBookmarkReader(const uint8_t *data, size_t size, Reader reader)
{
    const QByteArrayView head(data, qsizetype(std::min<size_t>(size, 4096)));
    for (const TBookmarkFileKindInfo &kind : BookmarkFileKinds())
        (void)kind.Known(head);
    const TFd fd(::memfd_create("fuzz", MFD_CLOEXEC));
    FUZZ_CHECK(fd.Valid(), "no memory file");
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd.Get(), data + done, size - done);
        FUZZ_CHECK(n > 0, "the memory file cannot be written");
        done += size_t(n);
    }
    ::lseek(fd.Get(), 0, SEEK_SET);
    TCheckingSink sink;
    TBookmarkWriter out(sink, QStringLiteral("base"));
    try {
        reader(fd.Get(), out);
        out.Finish();
    } catch (const EBookmarkFileError &error) {
        FUZZ_CHECK(!error.What().isEmpty(), "an error without a text");
        return 0;
    }
    FUZZ_CHECK(sink.Ended(), "folders left open");
    return 0;
}
