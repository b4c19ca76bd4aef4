#include "preview.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <utility>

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

// Run in every frame before its page's own scripts: what would let a page talk to the network past
// the request guard and the content policy goes. WebRTC opens its own connections (UDP, and TCP
// to a TURN server) that neither sees, and a click on a "javascript:" link runs its code without
// a navigation the page could refuse.
const char *const GuardScript = R"(
(function () {
    var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCIceCandidate',
                 'RTCSessionDescription', 'RTCRtpSender', 'RTCRtpReceiver', 'RTCRtpTransceiver',
                 'RTCDtlsTransport', 'RTCIceTransport', 'RTCSctpTransport', 'RTCCertificate',
                 'RTCDTMFSender', 'RTCPeerConnectionIceEvent', 'RTCDataChannelEvent', 'RTCTrackEvent'];
    names.forEach(function (name) {
        try {
            Object.defineProperty(window, name, {value: undefined, writable: false, configurable: false});
        } catch (e) {}
    });
    var stop = function (event) {
        var target = event.target;
        var link = target && target.closest ? target.closest('a, area') : null;
        if (link && /^\s*javascript:/i.test(link.getAttribute('href') || '')) {
            event.preventDefault();
            event.stopImmediatePropagation();
        }
    };
    document.addEventListener('click', stop, true);
    document.addEventListener('auxclick', stop, true);
})();
)";

// The engine's own WebRTC policy, for what the script cannot reach (the window of a frame made
// empty, which no script of the profile's runs in): no UDP, and TCP only through a proxy, which
// leads nowhere (the discard port of this machine, loopback included): no connection of WebRTC's
// leaves the engine. Every other request is refused before any proxy would be asked. Given to the
// engine before it starts.
void SetEnginePolicy()
{
    static bool set = false;
    if (std::exchange(set, true))
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --force-webrtc-ip-handling-policy=disable_non_proxied_udp --proxy-server=http://127.0.0.1:9"
             " --proxy-bypass-list=<-loopback>";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

} // namespace

const char *const TPreview::ContentSecurityPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline' data:; font-src data:; media-src data:; "
    "script-src 'unsafe-inline'; form-action 'none'; base-uri 'none'";

// The system's fixed font; where fontconfig answers it with a font of proportional letters, a
// fixed-pitch family that is installed.
QFont FixedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(font).fixedPitch())
        return font;
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    if (QFontInfo(font).fixedPitch())
        return font;
    for (const QString &family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family)) {
            font.setFamily(family);
            if (QFontInfo(font).fixedPitch())
                return font;
        }
    return font;
}

TPreview::TPreview(QWidget *parent) : QStackedWidget(parent)
{
    FTextView = new QPlainTextEdit(this);
    FTextView->setObjectName(QStringLiteral("TextPreview"));
    FTextView->setReadOnly(true);
    FTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    FTextView->setFont(FixedFont());
    addWidget(FTextView);
}

bool TPreview::CutLongTexts(QByteArray &page, bool html)
{
    // In HTML a quote ends a text too, so that an attribute's value is cut within its quotes.
    const auto ends = [html](char c) {
        return html ? c == '<' || c == '>' || c == '"' || c == '\'' : c == '\n';
    };
    const QByteArray ellipsis = "\xE2\x80\xA6";
    QByteArray cut;
    qsizetype copied = 0; // page[0, copied) is in cut
    bool any = false;
    for (qsizetype start = 0; start < page.size();) {
        qsizetype end = start;
        while (end < page.size() && !ends(page[end]))
            ++end;
        if (end - start > LongestText) {
            // Cut at the start of a character, not inside one.
            qsizetype keep = start + LongestText;
            while (keep > start && (page[keep] & 0xC0) == 0x80)
                --keep;
            cut += QByteArrayView(page).sliced(copied, keep - copied);
            cut += ellipsis;
            copied = end;
            any = true;
        }
        start = end + 1;
    }
    if (any) {
        cut += QByteArrayView(page).sliced(copied);
        page = std::move(cut);
    }
    return any;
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
    SetEnginePolicy();
    auto *profile = new QWebEngineProfile;
    QWebEngineScript guard;
    guard.setName(QStringLiteral("PulmekGuard"));
    guard.setSourceCode(QString::fromLatin1(GuardScript));
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::MainWorld);
    guard.setRunsOnSubFrames(true);
    profile->scripts()->insert(guard);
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

bool TPreview::ShowPage(const QByteArray &whole, bool html)
{
    QByteArray page = whole;
    const bool cut = CutLongTexts(page, html);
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
        return cut;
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
    return cut;
}
