#include "generation/pagewriter.h"

#include <QDir>

#include "platform/safefile.h"

QString CannotCreateMessage(const QString &fileName)
{
    return QStringLiteral("Datei %1 kann nicht erstellt werden").arg(QDir::toNativeSeparators(fileName));
}

void WritePage(const TLineList &lines, const QString &fileName)
{
    TSafeFileWriter file(fileName, CannotCreateMessage(fileName), QStringLiteral("Stream-Write-Fehler"));
    file.Write(lines.Bytes());
    file.Commit();
}
