// The thumbnail pass alone, as publish runs it: the pictures named on
// standard input, one absolute path a line, into FOLDER. Prints the
// counts, and the most pixels decoded at once, on one line.
// Usage: thumbnail_pass_run FOLDER [THREADS] < PICTURES

#include "thumbnails/thumbnail_pass.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fputs("usage: thumbnail_pass_run FOLDER [THREADS] < PICTURES\n", stderr);
        return 2;
    }
    QStringList pictures;
    QTextStream input(stdin);
    for (QString line = input.readLine(); !line.isNull(); line = input.readLine())
        if (!line.isEmpty())
            pictures << line;
    ThumbnailSettings settings;
    if (argc > 2)
        settings.threads = unsigned(std::atoi(argv[2]));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const ThumbnailRun run = makeThumbnails(pictures, folder, settings);
    std::size_t removed = 0;
    QString error = run.error;
    if (!run.written || !finishThumbnails(run, folder, removed, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::size_t skipped = 0;
    for (std::size_t count : run.skipped)
        skipped += count;
    std::printf("%zu made, %zu kept, %zu skipped, %zu removed, %lld peak pixels\n", run.made, run.kept, skipped,
                removed, static_cast<long long>(run.peakPixels));
    return 0;
}
