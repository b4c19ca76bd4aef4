#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

#include "sources/walkstep.h"

// Icons of bookmarks, as data: URIs for the page. Only raster images are given (PNG, ICO, GIF,
// JPEG, WebP, known by their first bytes, whatever type is stored with them): a page may show an
// icon where a script in an SVG image would run. The URI's text is base64 and holds no markup
// character. An image larger than MaxIconBytes gives no icon: browsers keep far smaller ones, and
// one large image shown by thousands of bookmarks would make the page thousands of times its size.
inline constexpr qsizetype MaxIconBytes = 64 * 1024;

// The data: URI of an image file's bytes; empty when they are no raster image of a kind known, or
// larger than MaxIconBytes.
QByteArray RasterIconUri(QByteArrayView image);
// The icon of a data: URI in base64 ("data:image/png;base64,...", as browsers export icons),
// checked and written anew by RasterIconUri; empty for any other text.
QByteArray IconFromDataUri(QStringView uri);

// Where a browser profile keeps the icons of the pages its bookmarks point at. Never the network.
class TIconStore
{
public:
    virtual ~TIconStore() = default;
    // The icon of the page at url nearest 32 pixels wide; null when there is none, or it could not
    // be read. Waits while the store still reads what it knows, raising ERunStopped once the run
    // is to end. The URI stays as it is while the store lives.
    virtual const QByteArray *Icon(const QString &url) = 0;
    // Why icons could not be read, once: a damaged part of the store is passed over, and the
    // icons that can be read are still given.
    virtual QString TakeLoss() { return QString(); }
    // Ends reading, on the thread that opened the store: what it holds open is closed, and the
    // icons it gave stay as they are while it lives.
    virtual void Close() {}
};

// The icon store beside a browser's bookmarks: Firefox's favicons.sqlite, or a Chromium-family
// profile's Favicons; both read from a snapshot, as the browser keeps them locked. Raises
// EBookmarkFileError when the store cannot be read; stop as for TDatabaseSnapshot.
std::unique_ptr<TIconStore> OpenFirefoxIcons(const QByteArray &nativePath, const TStopCheck &stop);
std::unique_ptr<TIconStore> OpenChromiumIcons(const QByteArray &nativePath, const TStopCheck &stop);
