#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/largememory.h"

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
        std::swap(FLarge, other.FLarge);
        std::swap(FSize, other.FSize);
        FStarts.swap(other.FStarts);
        std::swap(FLf, other.FLf);
    }
    // Whether the lines appended from now on end in LF alone (Unix) rather than CR LF. Set while
    // the list is empty.
    void SetUnixLineEnds(bool lf) { FLf = lf; }
    // Puts UTF-8's byte-order mark before the first line: in what is written, not in a line. While
    // the list is empty.
    void BeginWithByteOrderMark()
    {
        Reserve(3);
        std::copy_n("\xEF\xBB\xBF", 3, Data());
        FSize = 3;
    }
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
        char *target = Data() + start;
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
    // Each line in UTF-8 followed by its line end, the last one included; valid until the list
    // changes.
    QByteArrayView Bytes() const { return QByteArrayView(Data(), FSize); }

private:
    void Added()
    {
        if (FSink && FSize >= FThreshold)
            Flush();
    }
    // Room for size bytes of text and Slack behind them. The block is grown by a share of its
    // size, not by the line, and holds more than the lines.
    void Reserve(qsizetype size)
    {
        if (Capacity() < size + Slack)
            Grow(size + Slack);
    }
    void Grow(qsizetype size);
    char *Data() { return FLarge.Data() ? static_cast<char *>(FLarge.Data()) : FText.data(); }
    const char *Data() const
    {
        return FLarge.Data() ? static_cast<const char *>(FLarge.Data()) : FText.constData();
    }
    qsizetype Capacity() const { return FLarge.Data() ? qsizetype(FLarge.Size()) : FText.size(); }
    // From this size on the text has a block of its own (a page held whole in memory).
    static constexpr qsizetype LargeText = qsizetype(1) << 20;

    // The lines' text, FSize bytes of it, in FText while it is small and in FLarge once it has
    // grown large; what follows is room for more.
    QByteArray FText;
    TLargeBlock FLarge;
    qsizetype FSize = 0;
    std::vector<qsizetype> FStarts;
    bool FLf = false;
    TSink FSink;
    qsizetype FThreshold = 0;
};
