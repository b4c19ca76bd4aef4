#include "generation/pagewriter.h"

#include <QDir>

#include "platform/safefile.h"

void EncodePage(const QStringList &lines, const std::function<void(QByteArrayView)> &sink)
{
    constexpr qsizetype ChunkSize = 64 * 1024;
    QByteArray chunk;
    chunk.reserve(ChunkSize + 1024);
    for (const QString &line : lines) {
        chunk += line.toUtf8();
        chunk += "\r\n";
        if (chunk.size() >= ChunkSize) {
            sink(chunk);
            chunk.resize(0);
        }
    }
    if (!chunk.isEmpty())
        sink(chunk);
}

void WritePage(const QStringList &lines, const QString &fileName)
{
    TSafeFileWriter file(fileName,
                         QStringLiteral("Datei %1 kann nicht erstellt werden").arg(QDir::toNativeSeparators(fileName)),
                         QStringLiteral("Stream-Write-Fehler"));
    EncodePage(lines, [&file](QByteArrayView bytes) { file.Write(bytes); });
    file.Commit();
}
