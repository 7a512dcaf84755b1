#pragma once
// A number with its noun for the summaries: "1 file", "3 files".

#include <QString>

#include <cstdint>

QString counted(std::int64_t count, const char *one, const char *many);
