#include "platform/linelist.h"

#include "platform/text.h"

void TLineList::Clear()
{
    FText = QByteArray();
    FLarge = TLargeBlock();
    FSize = 0;
    FStarts = {};
}

void TLineList::SetSink(TSink sink, qsizetype threshold)
{
    FSink = std::move(sink);
    FThreshold = threshold;
}

void TLineList::Grow(qsizetype size)
{
    size = std::max(size, 2 * Capacity());
    // A page held whole in memory grows to many megabytes, written once: in a block of its own,
    // backed by huge pages where the system has them, it takes a page fault per 2 MiB rather than
    // per 4 KiB, and grows without being copied.
    if (FLarge.Data()) {
        FLarge.Grow(size_t(size));
        return;
    }
    if (size < LargeText) {
        FText.resize(size);
        return;
    }
    TLargeBlock grown{size_t(size)};
    std::copy_n(FText.constData(), FSize, static_cast<char *>(grown.Data()));
    FLarge = std::move(grown);
    FText = QByteArray();
}

void TLineList::Flush()
{
    if (!FSink || FSize == 0)
        return;
    FSink(QByteArrayView(Data(), FSize));
    FSize = 0; // the block is kept for what follows
    FStarts.clear();
}

void TLineList::Append(const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    AppendUtf8(utf8.size(), [&utf8](char *target) { std::copy_n(utf8.constData(), utf8.size(), target); });
}

void TLineList::Append(const QStringList &lines)
{
    for (const QString &line : lines)
        Append(line);
}

QString TLineList::Line(qsizetype index) const
{
    const qsizetype start = FStarts.at(size_t(index));
    const qsizetype end = index + 1 < Count() ? FStarts[size_t(index) + 1] : FSize;
    return DecodeUtf8(QByteArrayView(Data() + start, end - start - (FLf ? 1 : 2)));
}

QStringList TLineList::ToStringList() const
{
    QStringList lines;
    lines.reserve(Count());
    for (qsizetype i = 0; i < Count(); ++i)
        lines.append(Line(i));
    return lines;
}
