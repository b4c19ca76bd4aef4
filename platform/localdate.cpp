#include "platform/localdate.h"

#include <ctime>

QDate TLocalDateClock::Today()
{
    // The coarse clock (updated with each tick of the kernel, a few milliseconds apart) is read
    // from memory, without the time stamp counter that a virtual machine may make slow to read.
    timespec coarse{};
    const qint64 now = clock_gettime(CLOCK_REALTIME_COARSE, &coarse) == 0
                           ? qint64(coarse.tv_sec) * 1000 + coarse.tv_nsec / 1'000'000
                           : QDateTime::currentMSecsSinceEpoch();
    if (!FDate.isValid() || now < FDayBegins || now >= FDayEnds) {
        FDate = QDate::currentDate();
        FDayBegins = FDate.startOfDay().toMSecsSinceEpoch();
        FDayEnds = FDate.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return FDate;
}
