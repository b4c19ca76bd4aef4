#include "preview.h"

#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "platform/error.h"
#include "platform/language.h"

namespace {

// Lets through the page itself and data: URIs; every other request is blocked.
class TRequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    TRequestGuard(QObject *parent, const QUrl &page) : QWebEngineUrlRequestInterceptor(parent), FPage(page) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl &url = info.requestUrl();
        info.block(!(url.scheme() == u"data" || url == FPage));
    }

private:
    const QUrl &FPage;
};

// A page whose links are not followed and which opens no window: only the page given loads.
class TPreviewPage : public QWebEnginePage
{
public:
    TPreviewPage(QWebEngineProfile *profile, QObject *parent, const QUrl &page)
        : QWebEnginePage(profile, parent), FPage(page)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame)
            return url == FPage && type != NavigationTypeLinkClicked && type != NavigationTypeFormSubmitted;
        return url.scheme() == u"data" || url == QUrl(QStringLiteral("about:blank"));
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    const QUrl &FPage;
};

} // namespace

const char *const TPreview::ContentSecurityPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline' data:; font-src data:; media-src data:; "
    "script-src 'unsafe-inline'; form-action 'none'; base-uri 'none'";

TPreview::TPreview(QWidget *parent) : QStackedWidget(parent)
{
    FTextView = new QPlainTextEdit(this);
    FTextView->setObjectName(QStringLiteral("TextPreview"));
    FTextView->setReadOnly(true);
    FTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    FTextView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    addWidget(FTextView);
}

TPreview::~TPreview()
{
    // The view and its page go before the profile they use, and the page's file after them.
    if (FWebView) {
        QWebEnginePage *page = FWebView->page();
        QWebEngineProfile *profile = page->profile();
        delete FWebView;
        delete page;
        delete profile;
    }
    delete FDir;
}

QByteArray TPreview::WithPolicy(const QByteArray &page)
{
    const QByteArray meta =
        QByteArray("<meta http-equiv=\"Content-Security-Policy\" content=\"") + ContentSecurityPolicy + "\">";
    qsizetype at = 0;
    const qsizetype start = page.indexOf('<');
    if (start >= 0 && page.mid(start, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = page.indexOf('>', start);
        at = end < 0 ? page.size() : end + 1;
    }
    return page.left(at) + meta + page.mid(at);
}

void TPreview::MakeWebView()
{
    FDir = new QTemporaryDir;
    if (!FDir->isValid())
        throw EPulmekError(Pulmek::tr("No folder for the preview: %1").arg(FDir->errorString()));
    FPageUrl = QUrl::fromLocalFile(FDir->filePath(QStringLiteral("preview.htm")));
    // A profile of its own that keeps nothing on disk and asks the network for nothing.
    auto *profile = new QWebEngineProfile;
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new TRequestGuard(profile, FPageUrl));
    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    FWebView = new QWebEngineView(this);
    FWebView->setObjectName(QStringLiteral("WebPreview"));
    FWebView->setPage(new TPreviewPage(profile, nullptr, FPageUrl));
    FWebView->setContextMenuPolicy(Qt::NoContextMenu);
    connect(FWebView, &QWebEngineView::loadFinished, this, [this] { ++FLoadsFinished; });
    addWidget(FWebView);
}

void TPreview::ShowPage(const QByteArray &page, bool html)
{
    if (!html) {
        // A page of millions of lines would take long to lay out: its beginning shows what it
        // looks like, and the browser shows all of it.
        constexpr qsizetype Shown = 4 * 1024 * 1024;
        QByteArrayView part(page);
        if (part.size() > Shown)
            part = part.first(part.first(Shown).lastIndexOf('\n') + 1);
        QString text = QString::fromUtf8(part);
        if (part.size() < page.size())
            text += Pulmek::tr("\n(The preview shows the beginning of the page. \"Open in browser\" shows "
                               "all of it.)");
        FTextView->setPlainText(text);
        setCurrentWidget(FTextView);
        return;
    }
    if (!FWebView)
        MakeWebView();
    QFile file(FPageUrl.toLocalFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(WithPolicy(page)) < 0)
        throw EPulmekError(
            Pulmek::tr("The preview cannot be written to %1: %2").arg(file.fileName(), file.errorString()));
    file.close();
    setCurrentWidget(FWebView);
    FWebView->load(FPageUrl);
}
