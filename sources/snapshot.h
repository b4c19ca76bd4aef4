#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// A SQLite database that a browser keeps open (and locked) while it runs, read from a snapshot: a
// copy of it and its write-ahead log, taken again when either changed while it was copied, so that
// the profile is never locked or written, and what is read is one state the browser committed.
// What goes wrong is raised as EBookmarkFileError: "it cannot be copied to be read: ...", "it is
// damaged (...)".
class TDatabaseSnapshot
{
public:
    // Copies the database (through a link, the log lies beside the file linked to) and opens the
    // copy. checkStop is asked while the files are copied and raises when the run is to end.
    TDatabaseSnapshot(const QByteArray &nativePath, const std::function<void()> &checkStop);
    ~TDatabaseSnapshot();
    TDatabaseSnapshot(const TDatabaseSnapshot &) = delete;
    TDatabaseSnapshot &operator=(const TDatabaseSnapshot &) = delete;

    QSqlDatabase Database() const;
    // The copy's database file, for another connection (of another thread) to read while it is
    // there.
    const QString &CopyPath() const { return FCopy; }
    // Removes the copy's files. Call once the database is open with its log read (a query ran in
    // the transaction that reads it): the user's data is not left lying in the temporary folder.
    void RemoveCopy();

private:
    QTemporaryDir FFolder;
    QString FCopy;
    QString FConnection;
};

// Raises "it is damaged" with what the query says.
[[noreturn]] void DatabaseDamaged(const QSqlQuery &query);
// Runs the query (prepared, or the statement given), raising "it is damaged" when it fails.
void ExecOrDamaged(QSqlQuery &query, const QString &statement = QString());

// Called while a database is copied, between the copy of the database and that of its log (attempt
// counts from 1): tests write to the database there, as a browser would.
extern std::function<void(int attempt)> DatabaseSnapshotHook;
