#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <functional>

#include "sources/bookmarkerror.h"
#include "sources/walkstep.h"

// A SQLite database that a browser keeps open (and locked) while it runs, read from a snapshot: a
// copy of what makes one state the browser committed, so that the profile is never locked for
// long or written. A database in write-ahead-log mode is copied with its log, again when either
// changed while they were copied; one in rollback-journal mode under a shared lock, as SQLite's
// own readers take it (a writer waits until the copy is done), with the journal a writer left
// behind when it stopped in the middle of a commit. What goes wrong is raised as
// EBookmarkFileError: "it cannot be copied to be read: ...", "it is damaged (...)". A query that
// the run's end interrupts raises ERunStopped.
class TDatabaseSnapshot
{
public:
    // Copies the database (through a link, the log lies beside the file linked to) and opens the
    // copy; stop is asked while the files are copied and while SQLite works on the copy.
    TDatabaseSnapshot(const QByteArray &nativePath, const TStopCheck &stop);
    ~TDatabaseSnapshot();
    TDatabaseSnapshot(const TDatabaseSnapshot &) = delete;
    TDatabaseSnapshot &operator=(const TDatabaseSnapshot &) = delete;

    QSqlDatabase Database() const;
    // The copy's database file, for another connection (of another thread) to read while it is
    // there.
    const QString &CopyPath() const { return FCopy; }
    // Removes the copy's files. Call once every connection has the database open with its log
    // read (a query ran in the transaction that reads it): the user's data is not left lying in
    // the temporary folder.
    void RemoveCopy();

private:
    QTemporaryDir FFolder;
    QString FCopy;
    QString FConnection;
    std::function<bool()> FStopAsked;
};

// What SQLite raises where it finds part of a database damaged (a page that is no page it wrote):
// the rest may still be read.
class EDatabaseDamaged : public EBookmarkFileError
{
public:
    using EBookmarkFileError::EBookmarkFileError;
};

// Raises what the query says: "it is damaged (...)" where SQLite finds the file damaged, "it
// cannot be read (...)" for any other failure, ERunStopped where the run's end interrupted it.
[[noreturn]] void DatabaseDamaged(const QSqlQuery &query);

// SQLite's own connection under a Qt connection (null for another driver), for a query of many
// rows: a value taken through QSqlQuery costs a QVariant of its own.
struct sqlite3;
sqlite3 *SqliteHandle(const QSqlDatabase &db);
// Raises as DatabaseDamaged what a call of SQLite's interface on db failed with (its result code).
[[noreturn]] void SqliteDamaged(sqlite3 *db, int code);
// Runs the query (prepared, or the statement given), raising as DatabaseDamaged when it fails.
void ExecOrDamaged(QSqlQuery &query, const QString &statement = QString());

// Called while a database is copied, between the copy of the database and that of its log (attempt
// counts from 1): tests write to the database there, as a browser would.
extern std::function<void(int attempt)> DatabaseSnapshotHook;
