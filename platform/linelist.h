#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// A line list held the way a page is written: one block of UTF-8 text in which every line is
// followed by CR LF. A page of 100,000 bookmarks takes about half the memory of a list of strings,
// appending allocates nothing per line, and writing the page is writing the block.
class TLineList
{
public:
    void Clear();
    void Append(const QString &line);
    void Append(const QStringList &lines);
    qsizetype Count() const { return qsizetype(FStarts.size()); }
    QString Line(qsizetype index) const;
    QStringList ToStringList() const;
    // Each line in UTF-8 followed by CR LF, the last one included.
    const QByteArray &Bytes() const { return FText; }

private:
    QByteArray FText;
    std::vector<qsizetype> FStarts;
};
