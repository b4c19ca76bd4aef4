// The Preview's browser engine: built as a module of its own, loaded by the window when it first
// shows an HTML page.

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <utility>

#include "webpart.h"

namespace {

// Lets through the page itself and data: URIs; every other request is blocked.
class TRequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    TRequestGuard(QObject *parent, QUrl page)
        : QWebEngineUrlRequestInterceptor(parent), FPage(std::move(page))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl &url = info.requestUrl();
        info.block(!(url.scheme() == u"data" || url == FPage));
    }

private:
    const QUrl FPage;
};

// A page whose links are not followed and which opens no window: only the page given loads.
class TPreviewPage : public QWebEnginePage
{
public:
    TPreviewPage(QWebEngineProfile *profile, QObject *parent, QUrl page)
        : QWebEnginePage(profile, parent), FPage(std::move(page))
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
    const QUrl FPage;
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

// A profile of its own that keeps nothing on disk and asks the network for nothing.
QWebEngineProfile *MakeProfile(const QUrl &page)
{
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
    profile->setUrlRequestInterceptor(new TRequestGuard(profile, page));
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
    return profile;
}

class TEngineWebPart : public TWebPart
{
public:
    TEngineWebPart(QWidget *parent, const QUrl &page) : TWebPart(parent)
    {
        FProfile = MakeProfile(page);
        FView = new QWebEngineView(this);
        FView->setObjectName(QStringLiteral("WebPreview"));
        FView->setPage(new TPreviewPage(FProfile, nullptr, page));
        FView->setContextMenuPolicy(Qt::NoContextMenu);
        connect(FView, &QWebEngineView::loadFinished, this, [this] {
            if (LoadFinished)
                LoadFinished();
        });
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(FView);
    }
    ~TEngineWebPart() override
    {
        // The view and its page go before the profile they use.
        QWebEnginePage *page = FView->page();
        delete FView;
        delete page;
        delete FProfile;
    }

    void Load(const QUrl &page) override { FView->load(page); }
    QUrl Url() const override { return FView->url(); }
    void RunJavaScript(const QString &script, const std::function<void(const QVariant &)> &done) override
    {
        FView->page()->runJavaScript(script, done);
    }

private:
    QWebEngineProfile *FProfile;
    QWebEngineView *FView;
};

} // namespace

extern "C" Q_DECL_EXPORT TWebPart *PulmekMakeWebPart(QWidget *parent, const QUrl &page)
{
    SetEnginePolicy();
    return new TEngineWebPart(parent, page);
}
