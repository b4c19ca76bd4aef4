#pragma once

#include <QString>
#include <memory>

#include "sources/walkstep.h"

// The source a base names: a folder of shortcut files, or a bookmarks file of a kind known by its
// content. Looks at the base only as far as telling the kind needs; what cannot be read is
// reported when the source runs, before its first step.
std::unique_ptr<TStepSource> OpenSource(const QString &base);
