/*
 * Draws a counter over itself on a terminal, with `drawn` telling whether there is a line to
 * erase.
 */
#include "places/import_progress.h"

#include <unistd.h>

#include <cstdio>

ImportProgress::ImportProgress() : shown(::isatty(STDERR_FILENO) == 1) {}

void ImportProgress::update(std::int64_t folders, std::int64_t pictures)
{
    // `drawn` is tested first, so the timer is not asked before its first start.
    if (!shown || (drawn && sinceDrawn.elapsed() < 100))
        return;
    // "\r" and erase-line redraw it where it stands.
    std::fprintf(stderr, "\r\033[K%lld %s, %lld %s read", static_cast<long long>(folders),
                 folders == 1 ? "folder" : "folders", static_cast<long long>(pictures),
                 pictures == 1 ? "picture" : "pictures");
    std::fflush(stderr);
    drawn = true;
    sinceDrawn.start();
}

void ImportProgress::clear()
{
    if (drawn) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    // Lets the next update draw at once, without waiting out the 100 ms.
    drawn = false;
}
