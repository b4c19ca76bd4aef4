#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

// A line list held the way a page is written: one block of UTF-8 text in which every line is
// followed by CR LF. A page of 100,000 bookmarks takes about half the memory of a list of strings,
// appending allocates nothing per line, and writing the page is writing the block.
class TLineList
{
public:
    // Takes the text whenever it has grown to the threshold, and at Flush(). From then on the
    // list holds only what has not been taken yet (a page streamed to its file as it is made);
    // Count() and Line() see only that part.
    using TSink = std::function<void(QByteArrayView)>;
    void SetSink(TSink sink, qsizetype threshold);
    void Flush();

    void Clear();
    // Exchanges the lines with another list's; each keeps its own sink.
    void SwapLines(TLineList &other)
    {
        FText.swap(other.FText);
        std::swap(FSize, other.FSize);
        FStarts.swap(other.FStarts);
        std::swap(FLf, other.FLf);
    }
    // Whether the lines appended from now on end in LF alone (Unix) rather than CR LF. Set while
    // the list is empty.
    void SetUnixLineEnds(bool lf) { FLf = lf; }
    void Append(const QString &line);
    void Append(const QStringList &lines);
    // A line of size bytes in UTF-8, without its line end, written in place by fill(p), which may
    // write as many as Slack bytes more behind the line (they are written over, or dropped).
    static constexpr qsizetype Slack = 64;
    template <typename Fill> void AppendUtf8(qsizetype size, Fill fill)
    {
        const qsizetype start = FSize;
        FStarts.push_back(start);
        const qsizetype end = FLf ? 1 : 2;
        Reserve(start + size + end);
        char *target = FText.data() + start;
        fill(target);
        if (!FLf)
            target[size++] = '\r';
        target[size] = '\n';
        FSize = start + size + 1;
        Added();
    }
    qsizetype Count() const { return qsizetype(FStarts.size()); }
    QString Line(qsizetype index) const;
    QStringList ToStringList() const;
    // Each line in UTF-8 followed by its line end, the last one included.
    const QByteArray &Bytes() const
    {
        if (FText.size() != FSize)
            FText.truncate(FSize);
        return FText;
    }

private:
    void Added()
    {
        if (FSink && FSize >= FThreshold)
            Flush();
    }
    // Room for size bytes of text and Slack behind them. The block is grown by a share of its
    // size, not by the line, and holds more than the lines until Bytes() is asked for.
    void Reserve(qsizetype size)
    {
        if (FText.size() < size + Slack)
            FText.resize(std::max<qsizetype>(size + Slack, 2 * FText.size()));
    }

    // The lines' text, FSize bytes of it; what follows is room for more.
    mutable QByteArray FText;
    qsizetype FSize = 0;
    std::vector<qsizetype> FStarts;
    bool FLf = false;
    TSink FSink;
    qsizetype FThreshold = 0;
};
