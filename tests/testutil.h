#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <cctype>
#include <csignal>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Small helpers to lay out fixture trees in a temporary folder.
namespace testutil {

// A temporary folder that goes with everything in it, also names that are no valid UTF-8, which
// QDir cannot name.
class TTempDir : public QTemporaryDir
{
public:
    ~TTempDir()
    {
        if (!isValid())
            return;
        // What cannot go is left to QTemporaryDir, which says so.
        const auto remove = [](const char *path, const struct stat *, int, struct FTW *) {
            (void)::remove(path);
            return 0;
        };
        ::nftw(QFile::encodeName(path()).constData(), remove, 16, FTW_DEPTH | FTW_PHYS);
    }
};

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A URL with each %XX (of two hex digits) decoded, as UTF-8; a "%" before anything else stays.
inline QString PercentDecoded(const QString &url)
{
    const QByteArray bytes = url.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && std::isxdigit(uchar(bytes[i + 1])) &&
            std::isxdigit(uchar(bytes[i + 2]))) {
            out += char(bytes.mid(i + 1, 2).toUInt(nullptr, 16));
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return QString::fromUtf8(out);
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A shortcut file as browsers write it.
inline QByteArray Shortcut(const QByteArray &url)
{
    return "[InternetShortcut]\r\nURL=" + url + "\r\nIconIndex=0\r\n";
}

// The statements of SQL text: each ends at a ";" that ends a line; lines beginning "--" are left out.
inline QStringList SqlStatements(const QString &text)
{
    QStringList statements;
    QString statement;
    for (const QString &line : text.split('\n')) {
        if (line.startsWith("--"))
            continue;
        statement += line + '\n';
        if (line.trimmed().endsWith(';')) {
            statements.append(statement.trimmed());
            statement.clear();
        }
    }
    return statements;
}

// The tables of Firefox's places.sqlite that bookmarks are read from, with its roots: 1 the top
// root, 2 the menu, 3 the toolbar, 4 the tags, 5 the other bookmarks, 6 the mobile ones.
inline QStringList FirefoxPlacesSchema()
{
    return SqlStatements(
        QString::fromUtf8(ReadBytes(QStringLiteral(PULMEK_TEST_DATA "/firefox-places.sql"))));
}

// Runs f in a child process whose file-size limit is `limit` bytes (SIGXFSZ ignored, so a write
// beyond it comes back short with EFBIG). Returns the child's exit code.
template <typename F> int WithFileSizeLimit(rlim_t limit, F f)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ::_exit(f());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace testutil
