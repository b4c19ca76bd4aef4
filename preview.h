#pragma once

#include <QByteArray>
#include <QStackedWidget>
#include <QString>
#include <QUrl>

class QPlainTextEdit;
class QTemporaryDir;
class QWebEngineView;

// The Preview: an HTML page rendered by a browser engine, sandboxed: nothing is requested from
// outside (only data: URIs load beside the page itself), no link or script leaves the page, no
// window opens; its scripts run, so that a page's own filter box works. Any other page is shown as
// text in a monospaced font. The engine starts when the first HTML page is shown.
class TPreview : public QStackedWidget
{
public:
    explicit TPreview(QWidget *parent);
    ~TPreview() override;

    // Shows the page (UTF-8); html: render it.
    void ShowPage(const QByteArray &page, bool html);
    // The engine's view, once an HTML page was shown; null before.
    QWebEngineView *WebView() const { return FWebView; }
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
    QWebEngineView *FWebView = nullptr;
    QTemporaryDir *FDir = nullptr; // where the page is written for the engine
    QUrl FPageUrl;
    int FLoadsFinished = 0;
};
