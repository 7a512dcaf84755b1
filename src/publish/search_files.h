#pragma once
// The search index of a site, in parts the page loads by the first letters
// of a word: search/keys.js lists the keys, search/<hex>.js holds the hits
// of one key (hex: its UTF-8 bytes). Every place is found by the words of
// its own title and of its folder's name, so a group's later members are
// found too, each hit naming the place's group, title, date and folder.
//
// A word is a run of letters and digits; its key is its first
// searchKeyLength characters, each in its simple lower case. A key with
// more than mostHitsAKey hits is split into keys one character longer,
// which are listed too; its own file then holds the hits whose word is the
// key itself and the first others, up to hitsOfASplitKey.

#include "records/place_groups.h"
#include "publish/tile_files.h"

#include <QString>

#include <cstdint>
#include <vector>

constexpr int searchKeyLength = 2;
constexpr std::size_t mostHitsAKey = 4000;
constexpr std::size_t hitsOfASplitKey = 100;

struct SearchSetting {
    QString versionFolder;
    // The name of the scanned folder, whose own places have the link "".
    QString directoryName;
    // By group number: where each pin stands, and the zoom at which it
    // stands alone (past the closest zoom when it never does).
    const std::vector<GroupPin> &pins;
    const std::vector<std::uint8_t> &aloneZooms;
    // By group number: whether the group is on the map; the others are not searched.
    const std::vector<std::uint8_t> &onMap;
    unsigned threads = 1;
};

bool writeSearchFiles(const PlaceGroups &groups, const SearchSetting &setting, QString &problem);
