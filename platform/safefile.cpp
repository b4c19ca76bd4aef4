#include "platform/safefile.h"

#include "platform/error.h"

TSafeFileWriter::TSafeFileWriter(const QString &fileName, QString openError, QString writeError)
    : FFile(fileName), FOpenError(std::move(openError)), FWriteError(std::move(writeError))
{
    if (!FFile.open(QIODevice::WriteOnly))
        throw EPulmekError(FOpenError);
}

void TSafeFileWriter::Fail(const QString &message)
{
    FFile.cancelWriting();
    FFile.commit(); // after cancelWriting() this only removes the temporary file
    throw EPulmekError(message);
}

void TSafeFileWriter::Write(QByteArrayView bytes)
{
    // QSaveFile can report success on commit() after a short write on a full disk, so every write
    // is checked here and the writing is cancelled before commit() on any failure.
    if (FFile.write(bytes.data(), bytes.size()) != bytes.size())
        Fail(FWriteError);
}

void TSafeFileWriter::Commit()
{
    if (!FFile.flush())
        Fail(FWriteError);
    if (!FFile.commit())
        throw EPulmekError(FFile.error() == QFileDevice::WriteError ? FWriteError : FOpenError);
}
