#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "sources/walkstep.h"

// A run's steps, kept to make the page again: their texts stand one after the other in blocks of
// 64 Ki characters (a longer text has a block of its size), not in strings of each step, so that
// keeping a step mostly allocates nothing and the texts take no more memory than they are long.
class TKeptSteps
{
public:
    qsizetype Count() const { return qsizetype(FSteps.size()); }
    void Clear()
    {
        FSteps = {};
        FBlocks = {};
    }

    void Keep(const TWalkStep &step)
    {
        const std::array<QStringView, TextCount> texts = {step.Title, step.Url,  step.Problem, step.Notice,
                                                          step.Tags,  step.Note, step.Keyword};
        size_t length = 0;
        for (const QStringView text : texts)
            length += size_t(text.size());
        if (FBlocks.empty() || FBlocks.back().capacity() - FBlocks.back().size() < length) {
            FBlocks.emplace_back();
            FBlocks.back().reserve(std::max(length, BlockSize));
        }
        std::u16string &block = FBlocks.back();
        TStep kept{.Kind = step.Kind,
                   .HasUrl = !step.Url.isNull(),
                   .Toolbar = step.Toolbar,
                   .Block = quint32(FBlocks.size() - 1),
                   .Offset = block.size(),
                   .Lengths = {},
                   .Added = step.Added,
                   .Modified = step.Modified,
                   .Icon = step.Icon,
                   .Native = step.Native};
        for (size_t i = 0; i < TextCount; ++i) {
            kept.Lengths[i] = quint32(texts[i].size());
            block.append(texts[i].utf16(), size_t(texts[i].size()));
        }
        FSteps.push_back(std::move(kept));
    }

    // Gives each step, as the source gave it, to sink.
    void Give(TStepSink &sink) const
    {
        for (const TStep &step : FSteps) {
            std::array<QStringView, TextCount> texts;
            const char16_t *at = FBlocks[step.Block].data() + step.Offset;
            for (size_t i = 0; i < TextCount; ++i) {
                texts[i] = QStringView(at, qsizetype(step.Lengths[i]));
                at += step.Lengths[i];
            }
            sink.Add({.Kind = step.Kind,
                      .Title = texts[0],
                      .Url = texts[1],
                      .HasUrl = step.HasUrl,
                      .Problem = texts[2],
                      .Native = step.Native,
                      .Icon = step.Icon.isEmpty() ? nullptr : &step.Icon,
                      .IconLasts = true,
                      .Notice = texts[3],
                      .Added = step.Added,
                      .Modified = step.Modified,
                      .Tags = texts[4],
                      .Note = texts[5],
                      .Keyword = texts[6],
                      .Toolbar = step.Toolbar});
        }
    }

private:
    static constexpr size_t TextCount = 7;
    static constexpr size_t BlockSize = 64 * 1024; // characters
    struct TStep
    {
        TWalkStep::TKind Kind;
        bool HasUrl;
        bool Toolbar;
        quint32 Block;
        size_t Offset;
        std::array<quint32, TextCount> Lengths; // title, URL, problem, notice, tags, note, keyword
        qint64 Added;
        qint64 Modified;
        QByteArray Icon;
        QByteArray Native;
    };
    std::deque<TStep> FSteps;
    std::vector<std::u16string> FBlocks;
};
