#include "platform/linelist.h"

#include "platform/text.h"

void TLineList::Clear()
{
    FText = QByteArray();
    FStarts = {};
}

void TLineList::SetSink(TSink sink, qsizetype threshold)
{
    FSink = std::move(sink);
    FThreshold = threshold;
}

void TLineList::Flush()
{
    if (!FSink || FText.isEmpty())
        return;
    FSink(FText);
    FText.truncate(0); // keeps the block for what follows
    FStarts.clear();
}

void TLineList::Append(const QString &line)
{
    FStarts.push_back(FText.size());
    FText += line.toUtf8();
    FText += FLf ? "\n" : "\r\n";
    Added();
}

void TLineList::Append(const QStringList &lines)
{
    for (const QString &line : lines)
        Append(line);
}

QString TLineList::Line(qsizetype index) const
{
    const qsizetype start = FStarts.at(size_t(index));
    const qsizetype end = index + 1 < Count() ? FStarts[size_t(index) + 1] : FText.size();
    return DecodeUtf8(QByteArrayView(FText.constData() + start, end - start - (FLf ? 1 : 2)));
}

QStringList TLineList::ToStringList() const
{
    QStringList lines;
    lines.reserve(Count());
    for (qsizetype i = 0; i < Count(); ++i)
        lines.append(Line(i));
    return lines;
}
