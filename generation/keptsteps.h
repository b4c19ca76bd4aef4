#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/largememory.h"
#include "sources/walkstep.h"

// A run's steps, kept to make the page again: their texts stand one after the other in blocks (a
// longer text has a block of its size), not in strings of each step, and the steps in segments, so
// that keeping a step mostly allocates nothing and the texts take no more memory than they are
// long. Blocks and segments are mapped memory backed by huge pages where the system has them: what
// is kept of 100,000 bookmarks is tens of megabytes written once.
class TKeptSteps
{
public:
    qsizetype Count() const { return FCount; }
    void Clear()
    {
        FSegments.clear();
        FBlocks.clear();
        FIcons = {};
        FStrings = {};
        FCount = 0;
        FSegmentUsed = 0;
        FBlockUsed = 0;
    }

    void Keep(const TWalkStep &step)
    {
        // A long text is kept by sharing its string; the others are copied into the blocks.
        size_t length = 0;
        for (const QString &text : step.Texts)
            if (text.size() < SharedTextLength)
                length += size_t(text.size());
        if (FBlocks.empty() || Chars(FBlocks.back()) - FBlockUsed < length) {
            FBlocks.emplace_back(std::max(length, BlockChars) * sizeof(char16_t));
            FBlockUsed = 0;
        }
        // SegmentSteps a segment, however much room its block was given: View finds a step by it.
        if (FSegments.empty() || FSegmentUsed == SegmentSteps) {
            FSegments.emplace_back(SegmentSteps * sizeof(TStep));
            FSegmentUsed = 0;
        }
        if (!step.Icon.isEmpty())
            FIcons.push_back(step.Icon);
        TStep &kept = *new (static_cast<TStep *>(FSegments.back().Data()) + FSegmentUsed++)
                          TStep{.Kind = step.Kind,
                                .HasUrl = !step.Url().isNull(),
                                .Toolbar = step.Toolbar,
                                .Shared = 0,
                                .Block = quint32(FBlocks.size() - 1),
                                .Offset = quint32(FBlockUsed),
                                .Icon = step.Icon.isEmpty() ? 0 : quint32(FIcons.size()),
                                .Lengths = {},
                                .Added = step.Added,
                                .Modified = step.Modified};
        char16_t *at = static_cast<char16_t *>(FBlocks.back().Data()) + FBlockUsed;
        for (size_t i = 0; i < StepTextCount; ++i) {
            const QString &text = step.Texts[i];
            if (text.size() >= SharedTextLength) {
                kept.Shared |= quint16(1u << i);
                kept.Lengths[i] = quint32(FStrings.size());
                FStrings.push_back(text);
                continue;
            }
            kept.Lengths[i] = quint32(text.size());
            // Through a view: QString::utf16() makes a null string an empty one.
            at = std::copy_n(QStringView(text).utf16(), text.size(), at);
        }
        FBlockUsed += length;
        ++FCount;
    }

    // Gives each step, as the source gave it, to sink. What a source needs to complete a step on
    // the taking side (Native) is not kept: a kept step is complete.
    void Give(TStepSink &sink) const
    {
        for (qsizetype index = 0; index < FCount; ++index)
            sink.Add(View(index));
    }

    // The step kept index-th, as a view of what is kept: valid while nothing more is kept.
    TStepView View(qsizetype index) const
    {
        const TStep &step = static_cast<const TStep *>(
            FSegments[size_t(index) / SegmentSteps].Data())[size_t(index) % SegmentSteps];
        TStepView view{.Kind = step.Kind,
                       .HasUrl = step.HasUrl,
                       .Icon = step.Icon == 0 ? nullptr : &FIcons[step.Icon - 1],
                       .IconLasts = true,
                       .Added = step.Added,
                       .Modified = step.Modified,
                       .Toolbar = step.Toolbar};
        const char16_t *at = static_cast<const char16_t *>(FBlocks[step.Block].Data()) + step.Offset;
        for (size_t i = 0; i < StepTextCount; ++i) {
            if (step.Shared & (1u << i)) {
                view.Set(TStepText(i), FStrings[step.Lengths[i]]);
                continue;
            }
            view.Texts[i] = QStringView(at, qsizetype(step.Lengths[i]));
            at += step.Lengths[i];
        }
        return view;
    }

private:
    // 4 MiB each: memory is taken as it is written, a huge page at a time.
    static constexpr size_t BlockChars = 2 * 1024 * 1024;
    static constexpr size_t SegmentSteps = 64 * 1024;
    struct TStep
    {
        TWalkStep::TKind Kind;
        bool HasUrl;
        bool Toolbar;
        quint16 Shared; // the texts kept as strings of their own, one bit each
        quint32 Block;
        quint32 Offset;
        quint32 Icon; // 1 + its index in FIcons; 0: none
        // Each text's length in the block; one kept as a string: its index in FStrings.
        TStepTexts<quint32> Lengths;
        qint64 Added;
        qint64 Modified;
    };
    static_assert(std::is_trivially_copyable_v<TStep> && std::is_trivially_destructible_v<TStep>);
    static_assert(StepTextCount <= 16);
    static size_t Chars(const TLargeBlock &block) { return block.Size() / sizeof(char16_t); }

    std::vector<TLargeBlock> FSegments;
    size_t FSegmentUsed = 0; // steps in the last segment
    std::vector<TLargeBlock> FBlocks;
    size_t FBlockUsed = 0;          // characters in the last block
    std::vector<QByteArray> FIcons; // the icons shown, in the order of the steps that show them
    std::vector<QString> FStrings;  // the long texts
    qsizetype FCount = 0;
};
