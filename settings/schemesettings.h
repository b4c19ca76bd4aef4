#pragma once

#include <QString>

#include "generation/generator.h"

#include "platform/profilefile.h"

// The settings file: the current scheme's name, the scheme list, and for each scheme its base
// folder, encode setting and five templates, moved between the file and the window state.
//
//   [Common]   Scheme=<current scheme>
//   [Schemes]  0=<name>, 1=<name>, ...
//   [<name>]   BaseDir=..., BaseDir2=..., BaseDir3=... (further sources), Encode=1|0,
//              LineBreak=LF, MemoHeader0..., MemoFooter0..., MemoFolderHeader0...,
//              MemoFolderFooter0..., MemoUrlData0...
//
// A numbered list ends at the first missing number or at a value END-OF-DATA.
class TSchemeSettings : public TPageGenerator
{
public:
    // Beside the program when that file exists (portable use): the program file's path with a final
    // ".exe" (any case) replaced by ".ini", or ".ini" appended. Otherwise the user's own settings
    // file, UserSettingsFileName().
    virtual QString SettingsFileName() const;

    // File to window state. With FCurrentScheme empty (start-up), the current scheme's name comes
    // from [Common] and the scheme list and label are filled; then the scheme's base folder, encode
    // setting and templates are loaded.
    void LoadScheme();
    // Window state to file: the current name, the scheme list and, when a scheme is current, its
    // settings. Numbered keys beyond the lists written are removed, so deleted lines stay deleted.
    // A current scheme whose name no section can hold (one from an old file, such as "x]y") keeps
    // nothing of its settings: the rest is saved and an error says so.
    void SaveScheme();
    // Erases [Schemes] and the current scheme's section. A scheme named like one of the file's own
    // sections ("Common", "Schemes") loses only its own keys there.
    void DeleteSchemeSettings();

    // The scheme commands of the Common Settings page.
    // Asks for a name, upper-cases a to z, makes it the current scheme and adds it to the list when
    // no entry equals it without regard to case; nothing is saved or loaded. A name that no section
    // can hold, or that would take one of the file's own sections, is refused with an error.
    void ButtonAddSchemeClick();
    // The user selected another entry: saves the current scheme, then loads the selected one.
    void ListBoxSchemesClick();
    // Erases the scheme list section and the current scheme's section, removes the selected entry,
    // and leaves no scheme current.
    void ButtonDeleteSchemeClick();
    void ButtonSaveSchemeClick();

protected:
    // The program file's full path; the settings file lies beside it.
    virtual QString ProgramFilePath() const;
    // A file of example schemes that stands in for the settings file while that does not exist yet:
    // its schemes are offered, and the first save writes them into the user's own file. Empty: none.
    virtual QString ExamplesFileName() const { return {}; }

public:
    // The settings file as read, or the example schemes' text under its name while it is missing.
    TProfileFile OpenSettings() const;

private:
    // The scheme list as this program last read it from the file or wrote it there, and the
    // schemes deleted here: when the list is written, a scheme that another program added to the
    // file meanwhile is kept, one deleted here stays deleted.
    QStringList FSchemesInFile;
    QStringList FSchemesDeleted;
};

// The example schemes shipped with the program: installed beside it in share/pulmek/, or those of
// the source tree it was built from; empty when neither is there.
QString FindExamplesFile();

// The user's settings file: $XDG_CONFIG_HOME/pulmek/pulmek.ini (default ~/.config/pulmek/pulmek.ini).
QString UserSettingsFileName();
// besideProgram when that file exists, otherwise UserSettingsFileName().
QString SettingsFileBeside(const QString &besideProgram);
// Whether the list holds the name, as section names match: without regard to case, blanks at
// either end dropped.
bool ContainsSchemeName(const QStringList &names, const QString &name);
// Whether a name is that of one of the settings file's own sections, "Common" or "Schemes".
bool IsSettingsSectionName(const QString &name);

// The prefix of a template's numbered keys in a scheme's section.
QString TemplateKeyPrefix(TTemplate which);
// Reads a numbered list: prefix + 0, prefix + 1, ... up to the first missing key or END-OF-DATA.
QStringList ReadNumberedList(const TProfileFile &file, const QString &section, const QString &prefix);
