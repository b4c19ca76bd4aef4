#pragma once

#include <QString>
#include <memory>

#include "sources/walkstep.h"

// The source a base names: a folder of shortcut files, or a bookmarks file of a kind known by its
// content. The base is looked at only when the source runs; what cannot be read is reported then,
// before the first step.
std::unique_ptr<TStepSource> OpenSource(const QString &base);
