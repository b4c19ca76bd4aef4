#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>
#include <memory>

// Writes a page or settings file so that a failure never destroys what was there. A regular file
// (or a new name) is replaced atomically: the bytes go to a temporary file beside the target, which
// is moved over the target only when every byte is written and flushed; a link to a regular file
// stays a link and its target gets the bytes. A target that is not a regular file (a FIFO, a
// terminal, a device such as /dev/null), directly or through a link, is written into directly,
// never replaced. Every write is checked: a failure raises the message given for it, and on the
// atomic path leaves the old file as it was. Destroying the writer before Commit() discards the
// new content where it can.
class TSafeFileWriter
{
public:
    // openError and writeError are the messages raised when the file cannot be created or written.
    TSafeFileWriter(const QString &fileName, QString openError, QString writeError);
    // Writes into an open descriptor the caller keeps (standard output).
    TSafeFileWriter(int fd, QString writeError);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter &) = delete;
    TSafeFileWriter &operator=(const TSafeFileWriter &) = delete;

    void Write(QByteArrayView bytes);
    void Commit();

private:
    // Raises the message with the system's reason: that of errno error, or the file's own.
    [[noreturn]] void Fail(const QString &message, int error = 0);

    // Waits for the background sync and raises the first error it met.
    void EndSync();

    class TBackgroundSync;

    std::unique_ptr<QSaveFile> FFile; // the atomic path
    int FFd = -1;                     // the direct path
    bool FOwnFd = false;
    qint64 FWritten = 0; // bytes written to the temporary file
    qint64 FSent = 0;    // of them, bytes whose writing to the disk has begun
    QString FOpenError;
    QString FWriteError;
    // Syncs a large temporary file while the rest of it is written; ends before FFile closes it.
    std::unique_ptr<TBackgroundSync> FSync;
    bool FNoSync = false; // no thread could be started for it
};

// A message and the system's reason for it: "Cannot create file x: No such file or directory".
QString WithReason(const QString &message, const QString &reason);
