#pragma once
// The preview picture that a raw camera file carries, since raw sensor data
// is no picture a thumbnail can be made from: the largest one the file
// holds (most cameras store a full-size JPEG), as stored, read through
// exiv2. Empty when the file holds none or does not parse. May be called
// on several threads at once.

#include <QByteArray>
#include <QStringView>

#include <cstdint>

// The file open as `fd`, a regular file of `size` bytes.
QByteArray readLargestPreview(int fd, int64_t size);

// Whether a file name has the extension of a raw format we read.
bool isRawPictureFileName(QStringView fileName);
