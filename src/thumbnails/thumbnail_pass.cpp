/*
 * Brings a folder's thumbnails up to date with a list of pictures, in two steps. makeThumbnails()
 * folds equal paths into one job, runs the jobs on several threads against the earlier manifest,
 * then turns them into a new manifest, counts and one outcome for each given picture.
 * finishThumbnails() takes that run afterwards, saves its manifest and removes thumbnails that are
 * no longer named. The threads share the earlier manifest, which they only read, the pixel budget,
 * the first write error and two atomic counters; each job is changed by one thread alone.
 */
#include "thumbnails/thumbnail_pass.h"

#include "parallel/available_threads.h"
#include "parallel/range_work.h"
#include "thumbnails/vips_thumbnail.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>

namespace {

// One distinct picture and what became of it.
struct PictureJob {
    QByteArray path; // as the file system spells it
    QByteArray key;
    ManifestEntry entry;
    // Set back to false when the thumbnail could not be stored, so that no manifest entry names a
    // file that is not there.
    bool listed = false; // it exists, so the manifest names it
    // False beside a usable thumbnail means the earlier one was kept.
    bool made = false;
};

// note() may be called by several threads at once. makeThumbnails() reads the error without the
// lock, which holds only once the threads are through.
struct WriteFailure {
    std::mutex lock;
    QString error; // the first one
    void note(const QString &why)
    {
        const std::lock_guard<std::mutex> held(lock);
        if (error.isEmpty())
            error = why;
    }
};

// What an entry depends on besides its picture; the default settings end it in "240 1000000000". A
// new setting that changes the thumbnails has to be added here, or entries made without it would
// be kept.
QByteArray recipeOf(const ThumbnailRecipe &recipe)
{
    return QByteArray(thumbnailEncoding()) + ' ' + QByteArray::number(recipe.longestSide) + ' '
         + QByteArray::number(recipe.largestPicture);
}

std::int64_t modifiedNs(const struct stat &status)
{
    return std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

bool holdsFile(const QString &folder, const QByteArray &name)
{
    struct stat status;
    return ::stat(QFile::encodeName(folder + QLatin1Char('/') + QString::fromLatin1(name)).constData(), &status) == 0
        && S_ISREG(status.st_mode);
}

// Leaves a file that already holds these bytes as it is, modification
// time and all; else replaces it at once.
bool storeThumbnail(const QString &path, const QByteArray &jpeg, QString &error)
{
    QFile existing(path);
    // Sizes are compared first, so the file is read only when its length already matches.
    if (existing.size() == jpeg.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == jpeg)
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

// Keeps the manifest's entry when the picture is as it was and its
// thumbnail is still there, else makes it.
void runJob(PictureJob &job, const ThumbnailManifest &earlier, const QString &folder,
            const ThumbnailSettings &settings, PixelBudget &budget, WriteFailure &failure)
{
    struct stat status;
    if (::stat(job.path.constData(), &status) != 0) {
        // The entry's key stays empty and listed stays false: the picture counts as skipped but
        // gets no line in the manifest.
        job.entry.skip = ThumbnailSkip::NotReadable;
        return;
    }
    job.listed = true;
    job.entry.key = job.key;
    // Size and time are noted before the decoding, so a picture rewritten meanwhile differs from
    // its entry at the next run and is made again.
    job.entry.size = status.st_size;
    job.entry.modifiedNs = modifiedNs(status);
    // A remembered skip needs no file to be kept, so an unchanged damaged picture is not decoded
    // on every run. A remembered thumbnail must still be in the folder.
    if (const ManifestEntry *known = earlier.find(job.key);
        known != nullptr && S_ISREG(status.st_mode) && known->size == job.entry.size
        && known->modifiedNs == job.entry.modifiedNs
        && (known->skip != ThumbnailSkip::None || holdsFile(folder, known->thumbnail))) {
        job.entry = *known;
        return;
    }
    PictureThumbnail thumbnail = makePictureThumbnail(job.path, settings.recipe, budget);
    job.entry.skip = thumbnail.skip;
    if (thumbnail.skip != ThumbnailSkip::None)
        return;
    // The name comes from the thumbnail's own bytes, so pictures with equal thumbnails share one
    // file, and two threads storing it at once write the same content.
    const QByteArray name =
        QCryptographicHash::hash(thumbnail.jpeg, QCryptographicHash::Sha256).toHex().left(32) + ".jpg";
    QString error;
    if (!storeThumbnail(folder + QLatin1Char('/') + QString::fromLatin1(name), thumbnail.jpeg, error)) {
        failure.note(error);
        // With skip still None and listed false, the picture is counted as neither skipped, made
        // nor kept, and its outcome names no thumbnail.
        job.listed = false;
        return;
    }
    job.entry.thumbnail = name;
    job.entry.width = thumbnail.width;
    job.entry.height = thumbnail.height;
    job.made = true;
}

// Each thread takes the next picture until none is left: pictures differ
// in cost by orders of magnitude, so fixed ranges would leave threads idle.
void runJobs(std::vector<PictureJob> &jobs, const ThumbnailManifest &earlier, const QString &folder,
             const ThumbnailSettings &settings, PixelBudget &budget, WriteFailure &failure)
{
    const unsigned processors = std::max(1u, availableThreads());
    // Eight processors and three pictures give three threads; no pictures give one. The inner max
    // keeps the upper bound from falling below the lower, which clamp does not allow.
    const std::size_t threads =
        std::clamp<std::size_t>(settings.threads == 0 ? processors : settings.threads, 1, std::max<std::size_t>(jobs.size(), 1));
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    QElapsedTimer sinceTold;
    sinceTold.start();
    runParts(threads, [&](std::size_t part) {
        // fetch_add returns the value before the addition, so no two threads get the same index.
        for (std::size_t at = next.fetch_add(1); at < jobs.size(); at = next.fetch_add(1)) {
            runJob(jobs[at], earlier, folder, settings, budget, failure);
            const std::size_t finished = done.fetch_add(1) + 1;
            // Only part 0 reports, so the callback never runs on two threads at once and the timer
            // needs no lock. The count still covers the jobs of all threads.
            if (part == 0 && settings.progress && sinceTold.elapsed() >= 100) {
                settings.progress(finished, jobs.size());
                sinceTold.restart();
            }
        }
        releaseThreadBuffers();
    });
    // The last jobs may end within the 100 ms or on another thread, so the full count is told
    // here.
    if (settings.progress)
        settings.progress(jobs.size(), jobs.size());
}

}

ThumbnailRun makeThumbnails(const QStringList &pictures, const QString &folder, const ThumbnailSettings &settings)
{
    QByteArrayList paths;
    paths.reserve(pictures.size());
    for (const QString &picture : pictures)
        paths << QFile::encodeName(picture);
    return makeThumbnails(paths, folder, settings);
}

ThumbnailRun makeThumbnails(const QByteArrayList &pictures, const QString &folder, const ThumbnailSettings &settings)
{
    ThumbnailRun run;
    run.pictures.resize(size_t(pictures.size()));
    if (!QDir().mkpath(folder)) {
        run.written = false;
        run.error = folder + QStringLiteral(": the folder could not be made");
        return run;
    }
    if (!startVips()) {
        run.written = false;
        run.error = QStringLiteral("libvips did not start: no thumbnails");
        return run;
    }
    // Each distinct picture once, in path order.
    std::vector<PictureJob> jobs;
    // Maps each given picture to its job: pictures b, a, b give the jobs a, b and jobOf 1, 0, 1.
    // Indexes are sorted instead of paths to keep the given order, and equal paths then meet, so
    // comparing with the last job is enough.
    std::vector<std::size_t> jobOf(size_t(pictures.size()));
    {
        std::vector<std::uint32_t> byPath(size_t(pictures.size()));
        std::iota(byPath.begin(), byPath.end(), 0u);
        std::sort(byPath.begin(), byPath.end(), [&](std::uint32_t a, std::uint32_t b) { return pictures[a] < pictures[b]; });
        for (const std::uint32_t index : byPath) {
            if (jobs.empty() || jobs.back().path != pictures[index]) {
                PictureJob job;
                job.path = pictures[index];
                job.key = pictureKey(job.path);
                jobs.push_back(std::move(job));
            }
            jobOf[index] = jobs.size() - 1;
        }
    }
    run.recipe = recipeOf(settings.recipe);
    const ThumbnailManifest earlier = readThumbnailManifest(folder, run.recipe);
    PixelBudget budget(settings.pixelBudget);
    WriteFailure failure;
    runJobs(jobs, earlier, folder, settings, budget, failure);
    run.peakPixels = budget.peak();
    if (!failure.error.isEmpty()) {
        run.written = false;
        run.error = failure.error;
    }
    for (const PictureJob &job : jobs) {
        if (job.listed)
            run.manifest.entries.push_back(job.entry);
        if (job.entry.skip != ThumbnailSkip::None)
            ++run.skipped[static_cast<int>(job.entry.skip)];
        else if (job.listed)
            ++(job.made ? run.made : run.kept);
    }
    // The jobs are in path order, but keys are hashes and fall in another order; find() needs them
    // sorted by key.
    std::sort(run.manifest.entries.begin(), run.manifest.entries.end(),
              [](const ManifestEntry &a, const ManifestEntry &b) { return a.key < b.key; });
    for (std::size_t i = 0; i < jobOf.size(); ++i) {
        const PictureJob &job = jobs[jobOf[i]];
        PictureOutcome &outcome = run.pictures[i];
        outcome.skip = job.entry.skip;
        if (job.listed && job.entry.skip == ThumbnailSkip::None) {
            outcome.thumbnail = QString::fromLatin1(job.entry.thumbnail);
            outcome.width = job.entry.width;
            outcome.height = job.entry.height;
            outcome.made = job.made;
        }
    }
    return run;
}

bool finishThumbnails(const ThumbnailRun &run, const QString &folder, std::size_t &removed, QString &error,
                      const QSet<QString> &alsoKept)
{
    removed = 0;
    // The manifest is saved before anything is removed: if that fails, the files the earlier
    // manifest names are all still there.
    if (!writeThumbnailManifest(folder, run.manifest, run.recipe, error))
        return false;
    QSet<QString> named = alsoKept;
    for (const ManifestEntry &entry : run.manifest.entries)
        if (!entry.thumbnail.isEmpty())
            named.insert(QString::fromLatin1(entry.thumbnail));
    // Thumbnails, and what a write cut short left of one.
    static const QRegularExpression ours(QStringLiteral("^[0-9a-f]{32}\\.jpg(\\.[A-Za-z0-9]+)?$"));
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Other files in the folder, the manifest among them, do not match the pattern and stay.
        if (named.contains(name) || !ours.match(name).hasMatch())
            continue;
        // A file that cannot be removed is just not counted; the result is still true.
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return true;
}

QString thumbnailSkipLine(const QString &picture, ThumbnailSkip skip)
{
    return picture + QStringLiteral(": no thumbnail: ") + thumbnailSkipText(skip);
}
