// Test tool: walks a folder as geofold does and writes every record the walk
// appended, exactly as held (no grouping, no script escaping), one JSON
// object a line on standard error; the walk's own lines go to standard
// output. Usage: geofold_walk_records [-r] [-q] FOLDER

#include "driver/console_walk_reporter.h"
#include "walker/directory_walker.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <clocale>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "");
    QString folder;
    WalkOptions options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0)
            options.absoluteLinks = false;
        else if (std::strcmp(argv[i], "-q") == 0)
            quiet = true;
        else
            folder = QFile::decodeName(argv[i]);
    }
    ConsoleWalkReporter reporter(quiet);
    for (const StoredPlace &place : scanDirectory(folder, options, reporter)) {
        const LocationRecord record = place.record();
        const QJsonObject object{{"link", record.link},
                                 {"title", record.title},
                                 {"date", record.date.isNull() ? QString() : record.date.toString(Qt::ISODate)},
                                 {"latitude", record.latitude},
                                 {"longitude", record.longitude},
                                 {"image", record.image}};
        const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    return 0;
}
