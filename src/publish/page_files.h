#pragma once
// The map page a site carries: the page's own files and Leaflet, copied
// into the version folder, and the page's start page for sites.

#include "files/file_store.h"

#include <QByteArray>
#include <QString>

struct PageSource {
    // The page's folder: the installed page, or examples/map of the source
    // tree for a program run from its build tree. Empty when neither is there.
    QString page;
    // Leaflet's folder (leaflet.js, leaflet.css, images/); empty when none.
    QString leaflet;
};

PageSource findPageSource();

// Copies the page's scripts, stylesheets and pictures into <version>/page
// and Leaflet into <version>/leaflet, from the disk into `files`.
bool copyPage(FileStore &files, const PageSource &source, const QString &versionFolder, QString &problem);

// The start page for sites (site.html of the page), empty when it has none.
QByteArray sitePage(const PageSource &source);

// The page's own basemap, which npm's install of the page's packages makes:
// the path it should have, empty when the page has it.
QString missingBasemap(const PageSource &source);
