#pragma once

#include <QByteArray>
#include <QString>

// What reading a file whole gave.
struct TFileBytes
{
    bool Read = false;       // the file is a regular one and was read (as far as the bound allows)
    bool TooLarge = false;   // it holds more than the bound: Bytes has its first bytes up to it
    bool NotRegular = false; // a FIFO, a device, a folder...: never read
    int Error = 0;           // why it could not be opened or read (errno), where it could not
    QByteArray Bytes;

    // Why it was not read, for a message: the system's reason, or that it is no regular file.
    QString Why() const;
};

// Reads a regular file whole, at most maxSize bytes, so that neither time nor memory depends on
// what stands under the name: it is opened without blocking (a FIFO in its place would wait for
// a writer) and read only when it is a regular file (a link to /dev/zero never ends).
TFileBytes ReadRegularFile(const QByteArray &nativePath, qint64 maxSize);
