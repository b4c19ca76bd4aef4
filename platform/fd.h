#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <utility>

// Opens again while the open fails for want of a descriptor (EMFILE, ENFILE): where the program may
// open only a few files more than it holds, another of its threads gives one back in a moment, and
// a part is never reported unreadable for a limit the program itself ran into. Gives up, errno
// kept, when none comes free for half a minute. open() returns a descriptor (-1: failed) or a
// pointer (null: failed).
template <typename Open> auto OpenWaitingForDescriptor(Open open) -> decltype(open())
{
    using namespace std::chrono_literals;
    auto waited = 0ms;
    for (auto pause = 1ms;; pause = std::min(2 * pause, std::chrono::milliseconds(50))) {
        auto opened = open();
        bool failed;
        if constexpr (std::is_pointer_v<decltype(opened)>)
            failed = opened == nullptr;
        else
            failed = opened < 0;
        if (!failed || (errno != EMFILE && errno != ENFILE) || waited >= 30s)
            return opened;
        const int error = errno;
        std::this_thread::sleep_for(pause);
        waited += pause;
        errno = error;
    }
}

// How many descriptors the program may still open: its limit less those it holds (a guess of 64
// held where the system does not say).
int FreeDescriptors();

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
