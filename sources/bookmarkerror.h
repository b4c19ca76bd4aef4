#pragma once

#include <QtGlobal>

#include "platform/error.h"

// What a reader raises: what is wrong with the file; the source adds the file's name.
class EBookmarkFileError : public EPulmekError
{
public:
    using EPulmekError::EPulmekError;
    const QString &What() const noexcept { return Message(); }
};

// Reads what is left of a file, bytes at a time; raises the reason when reading fails.
qsizetype ReadBookmarkBytes(int fd, char *into, qsizetype size);
