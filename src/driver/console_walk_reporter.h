#pragma once
// The walk's console lines: a tab and the path of every folder entered, two
// tabs and "READ:" with the name of every location file read; nothing when
// quiet.

#include "walker/directory_walker.h"

class ConsoleWalkReporter : public WalkReporter {
public:
    explicit ConsoleWalkReporter(bool quiet) : quiet(quiet) {}

    void enteringFolder(const QString &path) override;
    void readingLocationFile(const ListedFolder &folder, const QByteArray &fileName) override;

private:
    bool quiet;
};
