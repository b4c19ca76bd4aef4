#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

#include "platform/error.h"
#include "platform/scheme.h"

// Wrong use of the command line: its message, with a hint at --help (exit status 2).
class EUsageError : public EPulmekError
{
public:
    using EPulmekError::EPulmekError;
};

// What the command line asks for.
struct TOptions
{
    std::optional<QString> Settings;
    bool NoSettings = false;
    std::optional<QString> Scheme;
    bool ListSchemes = false;
    QStringList Bases; // empty: the scheme's
    std::optional<bool> Encode;
    std::optional<bool> UnixLineBreaks;
    std::optional<bool> Merge;
    std::optional<TPageOrder> Order;
    std::optional<bool> FoldersFirst;
    std::optional<QString> Filter;
    std::optional<bool> ByteOrderMark;
    std::optional<bool> CheckLinks;
    bool Recheck = false;
    std::optional<TDeadLinks> DeadLinks;
    std::optional<QDate> Date;
    std::map<TTemplate, QString> TemplateFiles;
    std::optional<QString> Output;
    std::optional<QString> TemplatesOut; // the folder the scheme's templates are written to
    bool Help = false;
    bool Version = false;
    bool ListSources = false;
    bool Watch = false;
};

// One option of pulmek-cli, as the parser, the help, the man page and the completion know it.
struct TOptionInfo
{
    enum class TValue
    {
        None,   // a flag
        File,   // a file (or folder) name
        Scheme, // a scheme of the settings file
        Words,  // one of Words
        Date,   // a date, today's offered
        Text,   // any text
    };
    QStringList Names; // the short name first where there is one: {"o", "output"}
    QString ValueName; // empty for a flag
    TValue Value = TValue::None;
    QString Words{};     // TValue::Words: the values, blank-separated
    int Group = 0;       // options of the same group make one bracket of the synopsis
    QString Description; // sentences, without a final full stop
    // What the option sets, given its values (the last counts for one given once); raises
    // EUsageError for a value it cannot take.
    std::function<void(TOptions &options, const QStringList &values)> Apply;
    QStringList Excludes{}; // the long names of the options it may not be given with
};

// Every option, in the order of the help.
const QList<TOptionInfo> &CliOptions();

// The command line's arguments (the program's name first) as options; raises EUsageError.
TOptions ParseOptions(const QStringList &arguments);

// The help text (--help), the man page pulmek-cli(1) in troff and the bash completion script, all
// made from the options above and the placeholder table.
QString HelpText();
QString ManPage();
QString BashCompletion();
