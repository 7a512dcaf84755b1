/*
 * Writes input trees straight to disk, one folder per pass, and stops with false at the first step
 * that fails, leaving what was made so far. One builder makes tagged pictures for import to read,
 * the other only location files. Names, dates and positions follow from the loop counters, so
 * equal arguments give equal trees.
 */
#include "fault_trees.h"

#include "picture_maker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// `root` needs to be without earlier copies: QFile::copy does not overwrite, so a second call on
// the same tree returns false.
bool makeImportTree(const QString &root, const QString &basePicture)
{
    for (int folder = 0; folder < 40; ++folder) {
        const QString path = root + QStringLiteral("/photos/trip-%1").arg(folder);
        QStringList pictures;
        for (int picture = 0; picture < 3; ++picture) {
            pictures << path + QStringLiteral("/IMG_%1.jpg").arg(picture);
            if (!QDir().mkpath(path) || !QFile::copy(basePicture, pictures.last()))
                return false;
        }
        // Days stay within 01 to 28, valid in any month: folder 27 gives 28, folder 28 starts
        // again at 01.
        const QString day = QStringLiteral("%1").arg(folder % 28 + 1, 2, 10, QLatin1Char('0'));
        QString error;
        // The three pictures of a folder share one position and time, while the next folder lies
        // 0.1 degrees further both ways.
        if (!tagPictures(pictures,
                         gpsCommands(40.0 + folder * 0.1, 10.0 + folder * 0.1)
                             << QStringLiteral("set Exif.Photo.DateTimeOriginal 2015:05:%1 10:00:00").arg(day),
                         error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        if (folder % 2 == 0) {
            QFile hand(path + QStringLiteral("/location.info"));
            if (!hand.open(QIODevice::WriteOnly) || hand.write("Written by hand;2001.01.01;1.5,2.5\n") < 0)
                return false;
        }
    }
    return true;
}

// Folder 1, place 2 gives "Place 1-2;2010.01.03;-57.994,-164.986;p.jpg". The picture p.jpg is
// named but not created.
bool makePlaceTree(const QString &root, int folders, int places)
{
    for (int folder = 0; folder < folders; ++folder) {
        QByteArray lines;
        for (int place = 0; place < places; ++place)
            lines += QStringLiteral("Place %1-%2;2010.01.%3;%4,%5;p.jpg\n")
                         .arg(folder)
                         .arg(place)
                         .arg(place % 28 + 1, 2, 10, QLatin1Char('0'))
                         .arg(-60.0 + folder * 2 + place * 0.003)
                         .arg(-170.0 + folder * 5 + place * 0.007)
                         .toUtf8();
        QFile file(root + QStringLiteral("/f%1/location.info").arg(folder));
        if (!QDir().mkpath(QFileInfo(file).path()) || !file.open(QIODevice::WriteOnly) || file.write(lines) < 0)
            return false;
    }
    return true;
}
