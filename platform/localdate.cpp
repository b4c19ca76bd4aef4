#include "platform/localdate.h"

QDate TLocalDateClock::Today()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!FDate.isValid() || now < FDayBegins || now >= FDayEnds) {
        FDate = QDate::currentDate();
        FDayBegins = FDate.startOfDay().toMSecsSinceEpoch();
        FDayEnds = FDate.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return FDate;
}
