#pragma once

#include <QDate>
#include <QDateTime>

// Today's local date, cheap enough to ask for every bookmark: the clock is read each time, but
// the local date is worked out anew only once the day it gave has ended.
class TLocalDateClock
{
public:
    QDate Today();

private:
    QDate FDate;
    qint64 FDayBegins = 0; // milliseconds since the epoch
    qint64 FDayEnds = 0;
};
