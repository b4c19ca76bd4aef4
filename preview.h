#pragma once

#include <QByteArray>
#include <QStackedWidget>
#include <QString>
#include <QUrl>

class QFont;
class QPlainTextEdit;
class QTemporaryDir;
class TWebPart;

// The system's fixed font; where fontconfig answers it with a font of proportional letters, a
// fixed-pitch family that is installed.
QFont FixedFont();

// The Preview: an HTML page rendered by a browser engine, sandboxed: nothing is requested from
// outside (only data: URIs load beside the page itself), no link or script leaves the page, no
// window opens; its scripts run, so that a page's own filter box works. Any other page is shown as
// text in a monospaced font (the system's fixed font, else any fixed-pitch one installed). The
// engine is loaded and started when the first HTML page is shown.
class TPreview : public QStackedWidget
{
public:
    explicit TPreview(QWidget *parent);
    ~TPreview() override;

    // Shows the page (UTF-8); html: render it. A text longer than LongestText bytes (a line of
    // text, or in HTML what stands between two tags) is shown cut: a browser engine given a title
    // of 100 MB takes gigabytes. Whether anything was cut.
    bool ShowPage(const QByteArray &page, bool html);
    static constexpr qsizetype LongestText = 64 * 1024;
    // The page as shown: each text longer than LongestText cut, "…" in place of its rest; in HTML
    // a text is what stands between two of "<", ">" and quotes. Whether anything was cut.
    static bool CutLongTexts(QByteArray &page, bool html);
    // The engine's view, once an HTML page was shown; null before.
    TWebPart *WebView() const { return FWebView; }
    // The browser engine's module: beside the program (in the build), else where it is installed.
    static QString WebPartFile();
    QPlainTextEdit *TextView() const { return FTextView; }
    // Where the page is loaded from, and how many loads have finished.
    const QUrl &PageUrl() const { return FPageUrl; }
    int LoadsFinished() const { return FLoadsFinished; }

    // The policy every shown page gets, in front of its own: what it may load.
    static const char *const ContentSecurityPolicy;
    // The page with the policy put in at its start (behind a DOCTYPE, which must stay first).
    static QByteArray WithPolicy(const QByteArray &page);

private:
    void MakeWebView();

    QPlainTextEdit *FTextView;
    TWebPart *FWebView = nullptr;
    QTemporaryDir *FDir = nullptr; // where the page is written for the engine
    QUrl FPageUrl;
    int FLoadsFinished = 0;
};
