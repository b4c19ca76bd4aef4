#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include "preview.h"
#include "testutil.h"
#include "webpart.h"
#include "windowtest.h"

using testutil::ReadBytes;
using testutil::Shortcut;
using testutil::WriteBytes;
using windowtest::TTestForm;

// Receives what the window hands to the desktop to open.
class TUrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Urls;

public slots:
    void Open(const QUrl &url) { Urls << url; }
};

class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shown_data();
    void shown();
    void sandboxed();
    void noWebRtcNorScriptLinks();
    void remadeAfterChanges();
    void startPageFilters();
    void longTextsCut_data();
    void longTextsCut();

private:
    QString Settings(const QByteArray &content);
    QTemporaryDir FDir;
    QString FTree;
    int FSettingsCount = 0;
};

void TestPreview::initTestCase()
{
    FTree = FDir.filePath("Fav");
    WriteBytes(FTree + "/b.url", Shortcut("http://b/"));
    WriteBytes(FTree + "/A <1>.url", Shortcut("http://a/"));
    WriteBytes(FTree + "/sub/x.url", Shortcut("http://x/"));
}

QString TestPreview::Settings(const QByteArray &content)
{
    const QString path = FDir.filePath(QString("settings%1.ini").arg(++FSettingsCount));
    WriteBytes(path, content);
    return path;
}

// Shows the Preview page and waits until an HTML page has loaded in it.
static void ShowPreview(TTestForm &form)
{
    const int before = form.BrowserPreview->WebView() ? form.BrowserPreview->LoadsFinished() : 0;
    form.PageControl->setCurrentWidget(form.TabSheet6);
    if (form.BrowserPreview->currentWidget() == form.BrowserPreview->WebView())
        QTRY_VERIFY_WITH_TIMEOUT(form.BrowserPreview->LoadsFinished() > before, 20000);
}

// What a script in the shown page gives back.
static QVariant Script(TTestForm &form, const QString &script)
{
    QVariant result;
    bool done = false;
    form.BrowserPreview->WebView()->RunJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QTest::qWait(10);
    if (!done)
        qWarning("the script gave nothing back: %s", qPrintable(script));
    return result;
}

void TestPreview::shown_data()
{
    QTest::addColumn<QString>("urlData");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("shown"); // what the preview shows of the first bookmark
    QTest::newRow("HTML") << "<p><a href=\"$url\">$title1</a></p>" << true << "A <1>";
    QTest::newRow("plain text") << "$title0 = $url" << false << "A <1> = http://a/";
}

void TestPreview::shown()
{
    // Generate, show the Preview page, see the page: HTML rendered, anything else as text in a
    // monospaced font; open it in the desktop's browser.
    QFETCH(QString, urlData);
    QFETCH(bool, html);
    QFETCH(QString, shown);
    TTestForm form(Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() + "\n"));
    form.MemoHeader->setPlainText(html ? "<!DOCTYPE html><html><body>" : "Bookmarks");
    form.MemoUrlData->setPlainText(urlData);
    form.CheckBoxEncode->setChecked(html); // "<" and ">" in titles become entities
    form.show();
    form.Generate();
    ShowPreview(form);
    if (html) {
        QVERIFY(form.BrowserPreview->currentWidget() == form.BrowserPreview->WebView());
        QVERIFY(Script(form, "document.body.innerText").toString().contains(shown));
        QCOMPARE(Script(form, "document.querySelectorAll('a').length").toInt(), 3);
    } else {
        QVERIFY(form.BrowserPreview->currentWidget() == form.BrowserPreview->TextView());
        QVERIFY(form.BrowserPreview->TextView()->toPlainText().contains(shown));
        // Monospaced wherever a fixed-pitch font is installed, whatever fontconfig answers for the
        // system's fixed font.
        const QStringList families = QFontDatabase::families();
        if (std::any_of(families.begin(), families.end(),
                        [](const QString &family) { return QFontDatabase::isFixedPitch(family); }))
            QVERIFY(QFontInfo(form.BrowserPreview->TextView()->font()).fixedPitch());
    }

    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    QTest::mouseClick(form.ButtonOpenPreview, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.Urls.size(), 1);
    const QString file = catcher.Urls.first().toLocalFile();
    QVERIFY(file.endsWith(html ? ".htm" : ".txt"));
    QCOMPARE(ReadBytes(file), form.Output().Bytes().toByteArray());
}

void TestPreview::sandboxed()
{
    // A page that asks for anything from outside gets nothing: no image, style sheet, script,
    // frame, fetch, XMLHttpRequest, WebSocket, beacon or form reaches a server; no link, script or
    // window takes the preview elsewhere. Its own script and data: images work.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    const QByteArray outside = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    const QByteArray header =
        "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"" + outside +
        "/style.css\"><style>body { background: url(" + outside + "/bg.png) }</style><script src=\"" +
        outside +
        "/script.js\"></script></head><body>"
        "<img id=\"outside\" src=\"" +
        outside + "/img.png\"><iframe src=\"" + outside +
        "/frame\"></iframe><img id=\"inline\" "
        "src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAf"
        "FcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==\"><a id=\"link\" href=\"" +
        outside + "/link\">link</a><form id=\"f\" action=\"" + outside +
        "/form\"></form><p id=\"ran\"></p><script>"
        "document.getElementById('ran').textContent = 'ran';"
        "try { fetch('" +
        outside +
        "/fetch'); } catch (e) {}"
        "try { var x = new XMLHttpRequest(); x.open('GET', '" +
        outside +
        "/xhr'); x.send(); } catch (e) {}"
        "try { new WebSocket('ws://127.0.0.1:" +
        QByteArray::number(server.serverPort()) +
        "/ws'); } catch (e) {}"
        "try { navigator.sendBeacon('" +
        outside +
        "/beacon', 'x'); } catch (e) {}"
        "try { window.open('" +
        outside +
        "/window'); } catch (e) {}"
        "</script>";
    TTestForm form(Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() + "\n"));
    form.SetTemplateLines(TTemplate::Header, {QString::fromUtf8(header)});
    form.SetTemplateLines(TTemplate::Footer, {"</body></html>"});
    form.show();
    form.Generate();
    ShowPreview(form);
    const QUrl page = form.BrowserPreview->WebView()->Url();
    QCOMPARE(Script(form, "document.getElementById('ran').textContent").toString(), QString("ran"));
    QTRY_COMPARE(Script(form, "document.getElementById('inline').naturalWidth").toInt(), 1);
    QCOMPARE(Script(form, "document.getElementById('outside').naturalWidth").toInt(), 0);
    Script(form, "document.getElementById('link').click(); document.getElementById('f').submit(); "
                 "location.href = '" +
                     QString::fromUtf8(outside) + "/location'; true");
    QTest::qWait(1500);
    QCOMPARE(connections, 0);
    QCOMPARE(form.BrowserPreview->WebView()->Url(), page);
}

void TestPreview::noWebRtcNorScriptLinks()
{
    // WebRTC opens connections of its own that no request guard sees: a page that offers its
    // links to a STUN or TURN server (UDP and TCP) by any way it can reach the interface (the
    // window's, an empty frame's, a frame of its own text) sends nothing. A click on a
    // "javascript:" link runs nothing.
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&tcp, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = tcp.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost));
    int datagrams = 0;
    connect(&udp, &QUdpSocket::readyRead, [&] {
        while (udp.hasPendingDatagrams()) {
            udp.receiveDatagram();
            ++datagrams;
        }
    });
    const QByteArray tcpPort = QByteArray::number(tcp.serverPort());
    const QByteArray udpPort = QByteArray::number(udp.localPort());
    const QByteArray script =
        "<!DOCTYPE html><html><body><p id=\"ran\"></p><a id=\"js\" "
        "href=\"javascript:void(document.title='ran')\">x</a>"
        "<script>"
        "var servers = {iceServers: [{urls: 'stun:127.0.0.1:" +
        udpPort +
        "'},"
        " {urls: 'turn:127.0.0.1:" +
        udpPort +
        "?transport=udp', username: 'links', credential: 'c'},"
        " {urls: 'turn:127.0.0.1:" +
        tcpPort +
        "?transport=tcp', username: 'links', credential: 'c'}]};"
        "var tried = [];"
        "function attempt(from, name) {"
        "  try {"
        "    var Connection = from && (from.RTCPeerConnection || from.webkitRTCPeerConnection);"
        "    var pc = new Connection(servers);"
        "    pc.createDataChannel('x');"
        "    pc.createOffer().then(function (offer) { return pc.setLocalDescription(offer); });"
        "    tried.push(name + ' made');"
        "  } catch (e) { tried.push(name + ' refused'); }"
        "}"
        "attempt(window, 'window');"
        "var empty = document.createElement('iframe'); document.body.appendChild(empty);"
        "attempt(empty.contentWindow, 'empty frame');"
        "var own = document.createElement('iframe'); own.srcdoc = '<p>x</p>'; document.body.appendChild(own);"
        "own.onload = function () { attempt(own.contentWindow, 'own frame'); };"
        "document.getElementById('ran').textContent = 'ran';"
        "</script>";
    TTestForm form(Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() + "\n"));
    form.SetTemplateLines(TTemplate::Header, {QString::fromUtf8(script)});
    form.SetTemplateLines(TTemplate::Footer, {"</body></html>"});
    form.show();
    form.Generate();
    ShowPreview(form);
    QCOMPARE(Script(form, "document.getElementById('ran').textContent").toString(), QString("ran"));
    QTRY_COMPARE(Script(form, "tried.length").toInt(), 3);
    Script(form, "document.getElementById('js').click(); true");
    QTest::qWait(3000);
    QCOMPARE(connections, 0);
    QCOMPARE(datagrams, 0);
    QVERIFY(Script(form, "document.title").toString() != "ran");
}

void TestPreview::remadeAfterChanges()
{
    // After a template, the encoding or the line ends changed, the preview is made again from the
    // last run's steps, without reading the source again; what the steps cannot give (details
    // the run did not read) is said instead.
    const QString tree = FDir.filePath("Gone");
    WriteBytes(tree + "/a.url", Shortcut("http://a/"));
    TTestForm form(
        Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + tree.toUtf8() + "\nMemoUrlData0=$title0\n"));
    form.show();
    form.Generate();
    QDir(tree).removeRecursively(); // the source is read no more
    form.PageControl->setCurrentWidget(form.Memo);
    form.MemoUrlData->setPlainText("changed $title0 $url");
    ShowPreview(form);
    QCOMPARE(form.BrowserPreview->TextView()->toPlainText(), QString("changed a http://a/\n"));
    QCOMPARE(form.Page(), QStringList{"changed a http://a/"}); // the page Save as writes
    QVERIFY(form.LabelPreview->text().isEmpty());
    form.PageControl->setCurrentWidget(form.TabSheet5);
    form.CheckBoxUnixLineBreaks->setChecked(false);
    form.CheckBoxUnixLineBreaks->setChecked(true);
    form.PageControl->setCurrentWidget(form.Memo);
    form.MemoUrlData->setPlainText("${title|json} ${modified}");
    ShowPreview(form);
    QCOMPARE(form.LabelPreview->text(), QString("Generate to see the changes"));
    QCOMPARE(form.BrowserPreview->TextView()->toPlainText(), QString("changed a http://a/\n"));
}

void TestPreview::startPageFilters()
{
    // The example Start page in the preview: its script runs, and its filter box filters.
    TTestForm form(Settings(ReadBytes(PULMEK_EXAMPLES) + "\n[Common]\nScheme=Start page\n"));
    form.SetBaseDirForTest(FTree);
    form.show();
    form.Generate();
    ShowPreview(form);
    const auto shown = [&form] {
        return Script(form, "Array.prototype.filter.call(document.querySelectorAll('a.b'), "
                            "function (a) { return !a.hidden; }).length")
            .toInt();
    };
    QCOMPARE(shown(), 3);
    Script(form, "var f = document.getElementById('filter'); f.value = 'a <'; "
                 "f.dispatchEvent(new Event('input')); true");
    QCOMPARE(shown(), 1);
    // Enter where nothing matches searches the web for what was typed (the preview lets no form
    // be sent: what would be is taken here).
    Script(form, "window.searched = ''; HTMLFormElement.prototype.submit = function () { "
                 "window.searched = this.action + ' ' + new FormData(this).get('q'); }; "
                 "var f = document.getElementById('filter'); f.value = 'nothing like it'; "
                 "f.dispatchEvent(new Event('input')); "
                 "f.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', cancelable: true})); true");
    QCOMPARE(shown(), 0);
    QCOMPARE(Script(form, "window.searched").toString(), QString("https://duckduckgo.com/ nothing like it"));
}

void TestPreview::longTextsCut_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("shown");
    const qsizetype n = TPreview::LongestText;
    const QByteArray ellipsis = "\xE2\x80\xA6";
    QTest::newRow("short texts stay") << true << QByteArray("<p>a</p>\n<a href=\"x\">b</a>\n")
                                      << QByteArray("<p>a</p>\n<a href=\"x\">b</a>\n");
    QTest::newRow("a long title and a long address")
        << true << "<a href=\"" + QByteArray(n + 10, 'u') + "\">" + QByteArray(3 * n, 't') + "</a>\n"
        << "<a href=\"" + QByteArray(n, 'u') + ellipsis + "\">" + QByteArray(n, 't') + ellipsis + "</a>\n";
    QTest::newRow("text, cut at a character")
        << false << "a\n" + QByteArray(n - 1, 'x') + "\xC3\xA4" + QByteArray(10, 'y') + "\nb\n"
        << "a\n" + QByteArray(n - 1, 'x') + ellipsis + "\nb\n";
    QTest::newRow("text of exactly the length") << false << QByteArray(n, 'x') + "\n"
                                                << QByteArray(n, 'x') + "\n";
}

void TestPreview::longTextsCut()
{
    // A title of 100 MB made the browser engine take gigabytes: the preview shows long texts cut.
    QFETCH(bool, html);
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, shown);
    const bool cut = page != shown;
    QCOMPARE(TPreview::CutLongTexts(page, html), cut);
    QCOMPARE(page, shown);
}

QTEST_MAIN(TestPreview)
#include "TestPreview.moc"
