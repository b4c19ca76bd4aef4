#include "preview.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <utility>

#include "platform/error.h"
#include "platform/language.h"
#include "webpart.h"

// Qt's own, exported from Qt GUI without a public header: the context every other shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

const char *const TPreview::ContentSecurityPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline' data:; font-src data:; media-src data:; "
    "script-src 'unsafe-inline'; form-action 'none'; base-uri 'none'";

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
    // The engine's view goes before the page's file.
    delete FWebView;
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

QString TPreview::WebPartFile()
{
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/pulmek-webpart.so"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../" PULMEK_MODULEDIR "/pulmek-webpart.so"),
        QStringLiteral(PULMEK_BUILT_WEBPART),
    };
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return candidate;
    return candidates[1];
}

void TPreview::MakeWebView()
{
    // The engine draws with graphics contexts that share with one of the application's, which it
    // expects made before it starts.
    if (!QOpenGLContext::globalShareContext()) {
        auto *share = new QOpenGLContext(qApp);
        share->create(); // without a display it fails, and the engine draws without it
        qt_gl_set_global_share_context(share);
    }
    QLibrary module(WebPartFile());
    const auto make = reinterpret_cast<TMakeWebPart>(module.resolve(MakeWebPartName));
    if (!make)
        throw EPulmekError(
            Pulmek::tr("The preview's browser engine cannot be loaded: %1").arg(module.errorString()));
    FDir = new QTemporaryDir;
    if (!FDir->isValid())
        throw EPulmekError(Pulmek::tr("No folder for the preview: %1").arg(FDir->errorString()));
    FPageUrl = QUrl::fromLocalFile(FDir->filePath(QStringLiteral("preview.htm")));
    FWebView = make(this, FPageUrl);
    FWebView->LoadFinished = [this] { ++FLoadsFinished; };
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
    FWebView->Load(FPageUrl);
    return cut;
}
