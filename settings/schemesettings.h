#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <map>

#include "platform/profilefile.h"
#include "platform/scheme.h"

// What the scheme commands tell a front end, which shows the scheme list (TSchemeSettings::Schemes())
// and the current scheme's name as it likes: the list changed, the current scheme has another
// name, a scheme's settings were loaded into the scheme value.
class TSchemeListView
{
public:
    virtual ~TSchemeListView() = default;
    virtual void SchemeListChanged() {}
    virtual void CurrentSchemeNamed(const QString &name) { Q_UNUSED(name) }
    // The front end shows the scheme (its check boxes and editors, the folder label while no run
    // goes).
    virtual void SchemeLoaded() {}
};

// The settings file: the current scheme's name, the scheme list, and for each scheme its sources,
// encode setting, line ends and five templates, moved between the file and the front end's scheme
// value and scheme list.
//
//   [Common]   Scheme=<current scheme>
//   [Schemes]  0=<name>, 1=<name>, ...
//   [<name>]   BaseDir=..., BaseDir2=..., BaseDir3=... (further sources), Encode=1|0,
//              LineBreak=LF, MemoHeader0..., MemoFooter0..., MemoFolderHeader0...,
//              MemoFolderFooter0..., MemoUrlData0...
//
// A numbered list ends at the first missing number or at a value END-OF-DATA.
class TSchemeSettings
{
public:
    TSchemeSettings(TScheme &scheme, TSchemeListView &list) : FScheme(scheme), FList(list) {}
    TSchemeSettings(const TSchemeSettings &) = delete;
    TSchemeSettings &operator=(const TSchemeSettings &) = delete;

    // The settings file named, in place of the rule of SettingsFileName(); empty: the rule.
    void SetSettingsFile(const QString &fileName) { FSettingsFile = fileName; }
    // A file of example schemes that stands in for the settings file while that does not exist yet:
    // its schemes are offered, and the first save writes them into the user's own file. Empty: none.
    void SetExamplesFile(const QString &fileName) { FExamplesFile = fileName; }
    const QString &ExamplesFileName() const { return FExamplesFile; }
    // The program file's full path, beside which a settings file may lie; the running program's
    // unless another is given.
    void SetProgramFilePath(const QString &path) { FProgramFile = path; }

    // The file named, else beside the program when that file exists (portable use): the program
    // file's path with a final ".exe" (any case) replaced by ".ini", or ".ini" appended. Otherwise
    // the user's own settings file, UserSettingsFileName().
    QString SettingsFileName() const;

    // The name under which the scheme is saved; may be empty.
    QString &CurrentScheme() { return FCurrentScheme; }
    const QString &CurrentScheme() const { return FCurrentScheme; }
    // The scheme list, sorted by the locale without regard to case.
    const QStringList &Schemes() const { return FSchemes; }
    // Makes the scheme list these names, as a front end holds them.
    void SetSchemes(const QStringList &names);

    // File to front end. With the current scheme's name empty (start-up), the name comes from
    // [Common] and the scheme list and label are filled; then the scheme's sources, encode setting,
    // line ends and templates are loaded into the scheme value, and the front end shows it.
    void LoadScheme();
    // Front end to file: the current name, the scheme list and, when a scheme is current, its
    // settings. Numbered keys beyond the lists written are removed, so deleted lines stay deleted.
    // A current scheme whose name no section can hold (one from an old file, such as "x]y") keeps
    // nothing of its settings: the rest is saved and an error says so.
    void SaveScheme();
    // Erases [Schemes] and the current scheme's section. A scheme named like one of the file's own
    // sections ("Common", "Schemes") loses only its own keys there.
    void DeleteSchemeSettings();

    // The scheme commands. AddScheme upper-cases the name, makes it the current scheme and adds it
    // to the list when no entry equals it without regard to case; nothing is saved or loaded. A
    // name that no section can hold, or that would take one of the file's own sections, is refused
    // with an error. Returns the name as added; an empty name does nothing.
    QString AddScheme(const QString &typed);
    // Saves the current scheme, then loads the one named.
    void SwitchTo(const QString &name);
    // Erases the scheme list section and the current scheme's section, removes the entry named
    // from the list (none where empty), and leaves no scheme current.
    void DeleteScheme(const QString &name);

    // A value the window keeps in the settings file's [Common] section (its size and place): as
    // the file holds it, or as set to be written with the next save; empty when there is none.
    QString CommonValue(const QString &key) const;
    void SetCommonValue(const QString &key, const QString &value) { FCommonValues[key] = value; }

    // The settings file as read, or the example schemes' text under its name while it is missing.
    TProfileFile OpenSettings() const;
    // The file OpenSettings() reads: the settings file, or the examples while they stand in for it.
    QString ReadFileName() const;

private:
    TScheme &FScheme;
    TSchemeListView &FList;
    QString FSettingsFile;
    QString FExamplesFile;
    QString FProgramFile;
    QString FCurrentScheme;
    QStringList FSchemes;
    std::map<QString, QString> FCommonValues; // to be written with the next save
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
// A scheme's name in the form in which section names are compared.
QString FoldedSchemeName(const QString &name);
// The names sorted as the scheme list keeps them: by the locale without regard to case.
QStringList SortedSchemeNames(QStringList names);
// Puts a name into a list sorted so, where it belongs.
void InsertSchemeName(QStringList &sorted, const QString &name);
// Whether a name is that of one of the settings file's own sections, "Common" or "Schemes".
bool IsSettingsSectionName(const QString &name);

// The prefix of a template's numbered keys in a scheme's section.
QString TemplateKeyPrefix(TTemplate which);
// Reads a numbered list: prefix + 0, prefix + 1, ... up to the first missing key or END-OF-DATA.
QStringList ReadNumberedList(const TProfileFile &file, const QString &section, const QString &prefix);
