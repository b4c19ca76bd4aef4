#pragma once

// For the window benchmarks: once a widget has painted itself for the first time, the wall clock's
// time (seconds since 1970) is printed and the program ends, so that the script that started it
// has the time from its start to the first paint.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

class TFirstPaint : public QObject
{
public:
    explicit TFirstPaint(QWidget &widget) { widget.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !FSeen) {
            FSeen = true;
            // Once the paint event is handled, and what it painted is on its way to the screen.
            QTimer::singleShot(0, [] {
                timespec now{};
                ::clock_gettime(CLOCK_REALTIME, &now);
                std::printf("%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FSeen = false;
};
