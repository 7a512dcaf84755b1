#pragma once
// libvips behind one pair of calls: a picture's size from its header alone,
// then its thumbnail as a small sRGB JPEG with no metadata. The picture is
// a regular file open as a descriptor or bytes in memory (a raw file's
// embedded preview). Only the loaders of the formats we show are let in;
// every other loader, and every one libvips marks untrusted, is blocked.
// Nothing here throws; the calls may run on several threads at once.

#include <QByteArray>

#include <cstdint>

// Starts libvips once; the other calls start it too, but call this before
// starting threads that use them. False when libvips did not start.
bool startVips();

struct PictureInput {
    int fd = -1;      // when >= 0, a regular file read from its start
    QByteArray bytes; // else the picture itself
};

struct PictureHeader {
    bool readable = false; // an allowed loader knows the format and read its header
    int width = 0;
    int height = 0;
    int bands = 0;       // samples a pixel: 3 for RGB, 4 with alpha
    int sampleBytes = 0; // bytes a sample: 1, 2 for 16-bit, 4 for float
    // JPEG decodes at 1/2, 1/4 or 1/8 of its size while it loads: a
    // thumbnail of it never holds the whole picture in memory.
    bool shrinksOnLoad = false;
};
PictureHeader readPictureHeader(const PictureInput &input);

struct EncodedThumbnail {
    bool made = false; // false: the picture did not decode whole
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};
// How thumbnails are encoded, in a few words; a thumbnail made another
// way must be made again.
const char *thumbnailEncoding();

// Fits the picture, turned upright by its EXIF orientation, within a square
// of `longestSide`, never enlarging it.
EncodedThumbnail encodeThumbnail(const PictureInput &input, int longestSide);

// Frees what libvips keeps for the calling thread; call it when a thread
// that made thumbnails is done with them.
void releaseThreadBuffers();
