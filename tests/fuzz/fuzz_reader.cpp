// Any bytes as a location file: the reader must not crash, and every place
// it takes must look like one line's fields.

#include "records/location_file_reader.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QString linkText = QStringLiteral("/photos/trip");
const QString defaultImage = QStringLiteral("first.jpg");

qsizetype lineCount(QByteArrayView bytes)
{
    return bytes.count('\n') + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Read in memory, as a file's blocks are: the fuzzer's speed is its reach.
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const LocationFileReading reading = readLocationBytes(bytes, linkText, defaultImage, LineChecks::On);
    require(reading.opened);
    const LocationFileReading unchecked = readLocationBytes(bytes, linkText, defaultImage);
    // Checking the lines reads every line as decoded text, the unchecked
    // reading most lines straight from their bytes: the places must be the
    // same all the same.
    require(unchecked.places.size() == reading.places.size() && unchecked.findings.empty());
    for (std::size_t index = 0; index < reading.places.size(); ++index)
        require(unchecked.places[index].record() == reading.places[index].record());

    qsizetype previousLine = 0;
    for (const LineFinding &finding : reading.findings) {
        require(finding.lineNumber >= previousLine && finding.lineNumber >= 1);
        require(finding.lineNumber <= lineCount(bytes));
        previousLine = finding.lineNumber;
    }
    qsizetype places = 0;
    for (const StoredPlace &place : reading.places) {
        const LocationRecord record = place.record();
        ++places;
        require(record.link == linkText);
        require(!record.title.contains(u';') && !record.title.contains(u'\n') && !record.title.contains(QChar()));
        require(!record.latitude.contains(u',') && !record.longitude.contains(u','));
        require(record.image == defaultImage || (!record.image.isEmpty() && record.image == record.image.trimmed()));
    }
    require(places <= lineCount(bytes));
    return 0;
}
