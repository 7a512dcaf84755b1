#include "driver/run_settings.h"

RunSettings runSettings;
// An empty path: the working directory until the driver points it at the scan root.
QDir baseDir{QString()};
