#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The page's bytes: each line in UTF-8 followed by CR LF, the last one included, nothing else.
// The bytes are handed to sink in pieces of a few dozen kilobytes.
void EncodePage(const QStringList &lines, const std::function<void(QByteArrayView)> &sink);

// Writes the page to a file, created or replaced atomically: on failure the old file stays as it
// was and "Datei %s kann nicht erstellt werden" or "Stream-Write-Fehler" is raised.
void WritePage(const QStringList &lines, const QString &fileName);
