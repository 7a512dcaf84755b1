#pragma once
// Descriptions that cameras and phones write into every picture they take,
// whatever it shows: no title a person gave. Internal to the stage.

#include <QStringView>

// Whether `text` is one of them, compared without case and blanks
// ("OLYMPUS DIGITAL CAMERA         " is one; an empty text is too).
bool isCameraDefaultTitle(QStringView text);
