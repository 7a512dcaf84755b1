#include "records/location_file_reader.h"

void readLocationFile(const QString &, const QString &, const QString &)
{
}
