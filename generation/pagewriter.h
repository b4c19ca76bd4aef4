#pragma once

#include <QString>

#include "platform/linelist.h"

// Writes the page to a file: each line in UTF-8 followed by CR LF, nothing else. A regular file is
// created or replaced atomically, and on failure stays as it was; a device or FIFO is written into
// (TSafeFileWriter). A failure raises "Cannot create file %s" or "Stream write error", with the system's
// reason.
void WritePage(const TLineList &lines, const QString &fileName);

// The message for a page file that cannot be created.
QString CannotCreateMessage(const QString &fileName);
