#pragma once
// The import's progress line on standard error, "N folders, M pictures
// read", redrawn in place at most ten times a second, and only when
// standard error is a terminal: in a pipe or a log it would be noise.

#include <QElapsedTimer>

#include <cstdint>

class ImportProgress {
public:
    ImportProgress();
    void update(std::int64_t folders, std::int64_t pictures);
    // Clears the line, so that what follows starts on a clean one; the
    // next update draws it again.
    void clear();

private:
    bool shown;
    bool drawn = false;
    QElapsedTimer sinceDrawn;
};
