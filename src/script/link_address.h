#pragma once
// The addresses a label links to: a member's folder and its picture, as URLs
// that a browser resolves to that very folder and file, whether the page is
// opened from disk or served together with the photo tree.

#include <QByteArrayView>
#include <QString>

struct LinkForm {
    // Links are absolute paths; else paths below the scan root, which is "".
    bool absoluteLinks = true;
    // Absolute links begin with "file://"; relative links never do.
    bool fileUrlPrefix = true;
    // When not empty, relative links are this address (an address of the
    // scan root, without its last "/") followed by "/" and the path below
    // the scan root: for pages that stand elsewhere than the scan root.
    QString relativeBase = QString();
};

// The folder's address, ending in "/", not yet HTML-escaped.
QString folderAddress(const QString &link, const LinkForm &form);

// % # ? and \ percent-encoded, as a URL path needs them: otherwise they would
// start an escape, a fragment or a query, or turn into "/". Everything else
// stays, spaces and non-ASCII letters included, as browsers take them.
QString percentEncodedPath(const QString &path);

// Whether percentEncodedPath would change the path whose UTF-8 bytes these are.
bool needsPercentEncoding(QByteArrayView utf8);
