#include "publish/site_thumbnails.h"

#include "publish/data_file.h"
#include "records/utf8_text.h"
#include "script/escaped_utf8.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

namespace {

const QString thumbnailFolderName = QStringLiteral("thumbnails");
const QString versionListName = QStringLiteral("thumbnails.txt");

// The picture a place names, as a path: its folder below the scanned one,
// then its name, which may itself hold a path.
QString picturePath(const QString &directory, const StoredPlace &place)
{
    const QString link = textFromUtf8(place.link());
    return directory + QLatin1Char('/') + (link.isEmpty() ? QString() : link + QLatin1Char('/'))
         + textFromUtf8(place.image());
}

// The label's bytes inside the picture's link: the thumbnail, drawn as the
// picture was, loaded only when the label scrolls to it; or a placeholder.
QByteArray shownBytes(const PictureOutcome &outcome)
{
    QByteArray bytes;
    if (!outcome.thumbnail.isEmpty()) {
        bytes = "<img style=\"width:120px; height:100px;\" loading=\"lazy\" src=\"";
        appendEscapedUtf8(bytes, thumbnailFolderName + QLatin1Char('/') + outcome.thumbnail, Escaping::LabelText);
        bytes += "\"/>";
        return bytes;
    }
    bytes = "<span class=\"nothumb\">";
    appendEscapedUtf8(bytes, QStringLiteral("No thumbnail: ") + thumbnailSkipText(outcome.skip), Escaping::LabelText);
    bytes += "</span>";
    return bytes;
}

QSet<QString> namesListedIn(const QString &versionFolder)
{
    QSet<QString> names;
    if (versionFolder.isEmpty())
        return names;
    QFile list(versionFolder + QLatin1Char('/') + versionListName);
    if (!list.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray &line : list.readAll().split('\n'))
        if (!line.isEmpty())
            names.insert(QString::fromLatin1(line));
    return names;
}

}

bool makeSiteThumbnails(const PlaceGroups &groups, const QString &directory, const QString &site,
                        const QString &versionFolder, unsigned threads, const ThumbnailProgress &progress,
                        SiteThumbnails &made, QString &problem)
{
    // Each picture once, however many places show it.
    QStringList pictures;
    QHash<QString, std::uint32_t> pictureNumbers;
    made.labels.ofPlace.assign(groups.places.size(), 0);
    for (std::size_t number = 0; number < groups.places.size(); ++number) {
        const StoredPlace &place = groups.places[number];
        if (place.image().isEmpty())
            continue;
        const QString path = picturePath(directory, place);
        const auto known = pictureNumbers.constFind(path);
        if (known != pictureNumbers.constEnd()) {
            made.labels.ofPlace[number] = *known;
            continue;
        }
        made.labels.ofPlace[number] = std::uint32_t(pictures.size());
        pictureNumbers.insert(path, std::uint32_t(pictures.size()));
        pictures << path;
    }
    ThumbnailSettings settings;
    settings.threads = threads;
    settings.progress = progress;
    made.run = makeThumbnails(pictures, site + QLatin1Char('/') + thumbnailFolderName, settings);
    if (!made.run.written) {
        problem = made.run.error;
        return false;
    }
    made.labels.shown.reserve(pictures.size());
    QSet<QString> named;
    std::vector<std::pair<QString, ThumbnailSkip>> skipped;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const PictureOutcome &outcome = made.run.pictures[size_t(i)];
        made.labels.shown.push_back(shownBytes(outcome));
        if (outcome.thumbnail.isEmpty())
            skipped.emplace_back(pictures[i], outcome.skip);
        else
            named.insert(outcome.thumbnail);
    }
    std::sort(skipped.begin(), skipped.end());
    for (const auto &[path, skip] : skipped)
        made.skippedLines << thumbnailSkipLine(path, skip);
    QStringList names(named.begin(), named.end());
    names.sort();
    const QByteArray list = names.isEmpty() ? QByteArray() : names.join(QLatin1Char('\n')).toLatin1() + '\n';
    return writeWholeFile(versionFolder + QLatin1Char('/') + versionListName, list, problem);
}

bool finishSiteThumbnails(SiteThumbnails &made, const QString &site, const QString &previousVersionFolder,
                          QString &problem)
{
    return finishThumbnails(made.run, site + QLatin1Char('/') + thumbnailFolderName, made.removed, problem,
                            namesListedIn(previousVersionFolder));
}
