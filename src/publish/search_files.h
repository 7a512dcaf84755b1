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

#include "files/file_store.h"
#include "records/place_groups.h"
#include "publish/tile_files.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

constexpr int searchKeyLength = 2;
constexpr std::size_t mostHitsAKey = 4000;
constexpr std::size_t hitsOfASplitKey = 100;

struct SearchSetting {
    FileStore &files;
    QString versionFolder;
    // The name of the scanned folder, whose own places have the link "".
    QString directoryName;
    // By group number: where each pin stands, and the zoom at which it
    // stands alone (past the closest zoom when it never does), read only
    // when the index is written.
    const std::vector<GroupPin> &pins;
    const std::vector<std::uint8_t> &aloneZooms;
    // By group number: whether the group is on the map; the others are not searched.
    const std::vector<std::uint8_t> &onMap;
    unsigned threads = 1;
};

// The index is found before it is written, which alone reads the groups'
// alone zooms: the keys and their hits can be made while the groups are
// still being clustered.
class SearchIndex {
public:
    SearchIndex(const PlaceGroups &groups, const SearchSetting &setting);
    ~SearchIndex();

    // Finds every key and the places it finds.
    void findKeys();
    // Writes the keys found. False, with the reason, when a file could not be written.
    bool write(QString &problem) const;

private:
    struct FirstKeys;
    // A key's file: how many members it finds, and those it lists.
    struct KeyPart {
        // Lists the first mostHitsAKey.
        static KeyPart ofWholeKey(const std::u32string &key, std::vector<std::uint32_t> members);
        // Lists hitsOfASplitKey, those in `exact` (with a word that is the key itself) first.
        static KeyPart ofSplitKey(const std::u32string &key, const std::vector<std::uint32_t> &members,
                             const std::vector<std::uint32_t> &exact);

        std::u32string key;
        std::size_t total = 0;
        // Longer keys hold its hits.
        bool split = false;
        std::vector<std::uint32_t> listed;
    };

    const StoredPlace &placeOf(std::uint32_t member) const { return groups.places[groups.members[member]]; }

    // Calls take(word) for every word the member is found by.
    template <typename Take>
    void forEachWordOf(std::uint32_t member, std::u32string &word, const Take &take) const;

    FirstKeys firstKeys() const;
    void addKey(const std::u32string &key, std::vector<std::uint32_t> members);
    QByteArray keyFile(const KeyPart &part) const;
    void appendHit(QByteArray &bytes, std::uint32_t member, const StoredPlace &place) const;

    const PlaceGroups &groups;
    const SearchSetting &setting;
    const QByteArray directoryName;
    // By member: its group's number.
    std::vector<std::uint32_t> groupOf;
    // Every key, in the order found.
    std::vector<KeyPart> parts;
};
