#include "walker/directory_walker.h"

void scanDirectory(const QString &)
{
}
