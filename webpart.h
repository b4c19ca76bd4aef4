#pragma once

#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>

// The Preview's browser engine, in a module of its own (pulmek-webpart.so) that the window loads
// when it first shows an HTML page: linked into the program, the engine's libraries and its
// start-up (a graphics context, with the drivers' libraries behind it) would hold up the window's
// opening by more than the window itself takes.
class TWebPart : public QWidget
{
public:
    explicit TWebPart(QWidget *parent) : QWidget(parent) {}

    // Loads the page, which must be the page named when the part was made: nothing else loads.
    virtual void Load(const QUrl &page) = 0;
    // The page shown.
    virtual QUrl Url() const = 0;
    // Runs a script in the page; done is given its result.
    virtual void RunJavaScript(const QString &script, const std::function<void(const QVariant &)> &done) = 0;
    // Called each time a load has finished.
    std::function<void()> LoadFinished;
};

// The module's one entry: a web part in parent, sandboxed, that shows page and nothing else. The
// engine's flags are set here, so it is called before any other engine is made in the program.
extern "C" {
using TMakeWebPart = TWebPart *(*)(QWidget *parent, const QUrl &page);
}
inline constexpr const char *MakeWebPartName = "PulmekMakeWebPart";
