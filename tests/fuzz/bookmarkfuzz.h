#pragma once

// The shared body of the bookmark file readers' fuzz targets: the reader either raises its error
// or gives steps that open and close folders in pairs, with the base first and last.

#include <cstddef>
#include <cstdint>

#include "fuzzutil.h"
#include "sources/bookmarkfile.h"

template <typename Reader> int FuzzBookmarkReader(const uint8_t *data, size_t size, Reader reader)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TStepBuilder builder(QStringLiteral("/base"));
    try {
        reader(bytes, builder);
    } catch (const TBookmarkFileError &error) {
        FUZZ_CHECK(!error.What.isEmpty(), "an error without a text");
        return 0;
    }
    const std::vector<TWalkEvent> steps = builder.Finish();
    FUZZ_CHECK(!steps.empty() && steps.front().Kind == TWalkEvent::FolderBegin &&
                   steps.back().Kind == TWalkEvent::FolderEnd,
               "the base is not first and last");
    qsizetype depth = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const TWalkEvent &step = steps[i];
        if (step.Kind == TWalkEvent::FolderBegin)
            ++depth;
        else if (step.Kind == TWalkEvent::FolderEnd)
            --depth;
        FUZZ_CHECK(depth > 0 || i + 1 == steps.size(), "folders closed before the end, at step %zu", i);
        FUZZ_CHECK(step.Kind == TWalkEvent::FolderEnd || i == 0 || step.TitleGiven,
                   "a step without its title");
    }
    FUZZ_CHECK(depth == 0, "%lld folders left open", static_cast<long long>(depth));
    return 0;
}
