#pragma once

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

// Opens /dev/null onto each of standard input, output and error that is closed, before anything
// else opens a file: otherwise the next file opened takes its number, and what is meant for the
// stream (a message, a page) goes into that file.
inline void OpenClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// A file descriptor closed on every way out of the scope that holds it.
class TFd
{
public:
    TFd() = default;
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd &&other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFd &operator=(TFd &&other) noexcept
    {
        if (this != &other) {
            Reset();
            FFd = std::exchange(other.FFd, -1);
        }
        return *this;
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    void Reset(int fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }

private:
    int FFd = -1;
};
