#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Small helpers to lay out fixture trees in a temporary folder.
namespace testutil {

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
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
