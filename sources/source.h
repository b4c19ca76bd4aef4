#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "sources/inputs.h"
#include "sources/walkstep.h"

// The source a base names: a folder of shortcut files, or a bookmarks file of a kind known by its
// content. The base is looked at only when the source is opened or run; what cannot be read is
// reported then, before the first step. Bookmarks and folders carry what wants asks for, as far as
// their source keeps it (icons: only bookmarks files). With inputs, the source notes there what it reads as
// it reads it.
std::unique_ptr<TStepSource> OpenSource(const QString &base, TSourceWants wants = {},
                                        TSourceInputs *inputs = nullptr);

// The sources of several bases, one after another: every base's steps, from its FolderBegin to its
// FolderEnd, in the order given. All are opened before the first gives a step, so that a base that
// cannot be read fails before anything of the page is made.
std::unique_ptr<TStepSource> OpenSources(const QStringList &bases, TSourceWants wants = {},
                                         TSourceInputs *inputs = nullptr);
