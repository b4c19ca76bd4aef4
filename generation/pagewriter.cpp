#include "generation/pagewriter.h"

#include <QDir>

#include "platform/safefile.h"

void WritePage(const TLineList &lines, const QString &fileName)
{
    TSafeFileWriter file(
        fileName,
        QStringLiteral("Datei %1 kann nicht erstellt werden").arg(QDir::toNativeSeparators(fileName)),
        QStringLiteral("Stream-Write-Fehler"));
    file.Write(lines.Bytes());
    file.Commit();
}
