/*
 * Hands the page's bytes to a safe file writer in one Write and then commits them, with both
 * failure messages made beforehand.
 */
#include "generation/pagewriter.h"

#include <QDir>

#include "platform/language.h"
#include "platform/safefile.h"

QString CannotCreateMessage(const QString &fileName)
{
    return Pulmek::tr("Cannot create file %1").arg(QDir::toNativeSeparators(fileName));
}

void WritePage(const TLineList &lines, const QString &fileName)
{
    TSafeFileWriter file(fileName, CannotCreateMessage(fileName), Pulmek::tr("Stream write error"));
    file.Write(lines.Bytes());
    file.Commit();
}
