#pragma once

#include <QString>

#include "platform/linelist.h"

// Writes the page to a file, created or replaced atomically: each line in UTF-8 followed by CR LF,
// nothing else. On failure the old file stays as it was and "Datei %s kann nicht erstellt werden"
// or "Stream-Write-Fehler" is raised.
void WritePage(const TLineList &lines, const QString &fileName);
