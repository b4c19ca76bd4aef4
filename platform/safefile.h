#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

// Replaces a file atomically: the bytes go to a temporary file beside the target, which is moved
// over the target only when every byte is written and flushed. A failure leaves the old file as it
// was and raises the message given for it. Destroying the writer before Commit() discards the new
// content.
class TSafeFileWriter
{
public:
    // openError and writeError are the messages raised when the file cannot be created or written.
    TSafeFileWriter(const QString &fileName, QString openError, QString writeError);
    void Write(QByteArrayView bytes);
    void Commit();

private:
    [[noreturn]] void Fail(const QString &message);

    QSaveFile FFile;
    QString FOpenError;
    QString FWriteError;
};
