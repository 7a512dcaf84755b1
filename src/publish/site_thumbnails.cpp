/*
 * Makes the thumbnails of the pictures that places name, and turns the outcomes into what the
 * labels and tiles need. makeSiteThumbnails gives each distinct picture a number, has them all
 * made in one pass, then maps places to label bytes and to short thumbnail names through that
 * number. It also writes the version's list of thumbnail names, which finishSiteThumbnails reads
 * back from the previous version to know what else to keep. The same SiteThumbnails has to go
 * through both calls, as its run carries the manifest from the first to the second.
 */
#include "publish/site_thumbnails.h"

#include "parallel/thread_heaps.h"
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
    // With directory "/photos" and image "a.jpg", the link "trip" gives "/photos/trip/a.jpg" and
    // an empty link "/photos/a.jpg", without a doubled slash.
    const QString link = textFromUtf8(place.link());
    return directory + QLatin1Char('/') + (link.isEmpty() ? QString() : link + QLatin1Char('/'))
         + textFromUtf8(place.image());
}

// The label's bytes inside the picture's link: the thumbnail, drawn as the
// picture was, loaded only when the label scrolls to it; or a placeholder.
QByteArray shownBytes(const PictureOutcome &outcome)
{
    // The bytes depend only on the thumbnail's name or the reason for skipping, so pictures with
    // the same outcome give equal bytes, which makeSiteThumbnails then stores once.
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

QSet<QString> namesListedIn(FileStore &files, const QString &versionFolder)
{
    QSet<QString> names;
    if (versionFolder.isEmpty())
        return names;
    const std::optional<QByteArray> list =
        files.readFile(versionFolder + QLatin1Char('/') + versionListName, -1);
    if (!list)
        return names;
    // The list ends with a newline, so the split leaves an empty last piece, which must not become
    // a name.
    for (const QByteArray &line : list->split('\n'))
        if (!line.isEmpty())
            names.insert(QString::fromLatin1(line));
    return names;
}

}

bool makeSiteThumbnails(FileStore &files, const PlaceGroups &groups, const QString &directory, const QString &site,
                        const QString &versionFolder, unsigned threads, const ThumbnailProgress &progress,
                        SiteThumbnails &made, QString &problem)
{
    // Each picture once, however many places of its folder show it: the
    // places by folder and picture name, then one path for each run.
    struct Shown {
        std::uint32_t block;
        QByteArrayView image;
        std::uint32_t place;
    };
    std::vector<Shown> shownPictures;
    for (std::size_t number = 0; number < groups.places.size(); ++number) {
        const StoredPlace &place = groups.places[number];
        if (!place.image().isEmpty())
            shownPictures.push_back({place.blockNumber(), place.image(), std::uint32_t(number)});
    }
    // Equal pictures end up side by side, so that the loop below finds a new one by looking only
    // at the entry before it.
    std::sort(shownPictures.begin(), shownPictures.end(), [](const Shown &a, const Shown &b) {
        return a.block != b.block ? a.block < b.block : a.image < b.image;
    });
    QByteArrayList pictures;
    // Holds picture numbers at first; the loop over the places further down turns them into
    // indexes into labels.shown. A place without a picture keeps 0.
    made.labels.ofPlace.assign(groups.places.size(), 0);
    for (std::size_t i = 0; i < shownPictures.size(); ++i) {
        const Shown &shown = shownPictures[i];
        // Sorted entries (3, a), (3, a), (3, b) get the picture numbers 0, 0 and 1: a path is
        // added only where a run starts, and the number is that of the last path added.
        if (i == 0 || shown.block != shownPictures[i - 1].block || shown.image != shownPictures[i - 1].image)
            pictures << QFile::encodeName(picturePath(directory, groups.places[shown.place]));
        made.labels.ofPlace[shown.place] = std::uint32_t(pictures.size() - 1);
    }
    shownPictures = {};
    ThumbnailSettings settings;
    settings.threads = threads;
    settings.progress = progress;
    made.run = makeThumbnails(pictures, site + QLatin1Char('/') + thumbnailFolderName, settings);
    // What the pass held for each picture, much of it on its threads'
    // heaps, goes back to the system before the labels and tiles want memory.
    returnFreedHeapMemory();
    if (!made.run.written) {
        problem = made.run.error;
        return false;
    }
    // The labels' bytes once for each thumbnail and each placeholder.
    QHash<QByteArray, std::uint32_t> shownNumbers;
    std::vector<std::uint32_t> shownOfPicture(size_t(pictures.size()));
    QSet<QString> named;
    std::vector<qsizetype> skipped;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const PictureOutcome &outcome = made.run.pictures[size_t(i)];
        const QByteArray shown = shownBytes(outcome);
        // Looked up by the bytes themselves: if pictures 0 and 2 are skipped for the same reason
        // and picture 1 has a thumbnail, their numbers are 0, 1, 0.
        auto known = shownNumbers.constFind(shown);
        if (known == shownNumbers.constEnd()) {
            known = shownNumbers.insert(shown, std::uint32_t(made.labels.shown.size()));
            made.labels.shown.push_back(shown);
        }
        shownOfPicture[size_t(i)] = *known;
        if (outcome.thumbnail.isEmpty())
            skipped.push_back(i);
        else
            named.insert(outcome.thumbnail);
    }
    // Numbered apart from labels.shown, which holds placeholders as well, so an index into one is
    // no index into the other.
    std::vector<std::uint32_t> nameOfPicture(size_t(pictures.size()), noThumbnail);
    QHash<QString, std::uint32_t> nameNumbers;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QString &thumbnail = made.run.pictures[size_t(i)].thumbnail;
        if (thumbnail.isEmpty())
            continue;
        auto known = nameNumbers.constFind(thumbnail);
        if (known == nameNumbers.constEnd()) {
            known = nameNumbers.insert(thumbnail, std::uint32_t(made.names.size()));
            // Without its last four characters, the extension, the name is 32 hex digits, or 16
            // bytes. These make 24 base64 characters, of which the two closing "=" are left out,
            // hence 22.
            made.names.push_back(QByteArray::fromHex(QStringView(thumbnail).chopped(4).toLatin1())
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        }
        nameOfPicture[size_t(i)] = *known;
    }
    made.ofPlace.assign(groups.places.size(), noThumbnail);
    for (std::size_t place = 0; place < groups.places.size(); ++place) {
        // A reference, because the entry is read as a picture number before it is overwritten. A
        // place without a picture goes through with number 0 too, so the label index does not tell
        // whether it has one; made.ofPlace does, by staying noThumbnail.
        std::uint32_t &shown = made.labels.ofPlace[place];
        if (!groups.places[place].image().isEmpty())
            made.ofPlace[place] = nameOfPicture[shown];
        // With no pictures at all there is nothing to index, and the entry stays 0.
        shown = shownOfPicture.empty() ? 0 : shownOfPicture[shown];
    }
    // Picture numbers follow block numbers, not paths, so the skipped ones are sorted by path
    // before the first of them are named.
    std::sort(skipped.begin(), skipped.end(), [&](qsizetype a, qsizetype b) { return pictures[a] < pictures[b]; });
    made.skipped = skipped.size();
    for (std::size_t i = 0; i < std::min<std::size_t>(skipped.size(), skippedPicturesNamed); ++i)
        made.skippedLines << thumbnailSkipLine(QFile::decodeName(pictures[skipped[i]]),
                                               made.run.pictures[size_t(skipped[i])].skip);
    // The labels hold what the outcomes said; the manifest is all that finish needs.
    made.run.pictures = {};
    // A set has no fixed order; sorting makes the list the same for the same thumbnails.
    QStringList names(named.begin(), named.end());
    names.sort();
    // A version without thumbnails still gets its list, an empty file.
    const QByteArray list = names.isEmpty() ? QByteArray() : names.join(QLatin1Char('\n')).toLatin1() + '\n';
    return files.writeNewFile(versionFolder + QLatin1Char('/') + versionListName, list, problem);
}

bool finishSiteThumbnails(FileStore &files, SiteThumbnails &made, const QString &site, const QString &previousVersionFolder,
                          QString &problem)
{
    return finishThumbnails(made.run, site + QLatin1Char('/') + thumbnailFolderName, made.removed, problem,
                            namesListedIn(files, previousVersionFolder));
}
