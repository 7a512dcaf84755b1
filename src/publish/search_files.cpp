#include "publish/search_files.h"

#include "parallel/range_work.h"
#include "publish/data_file.h"
#include "publish/work_queue.h"

#include <QChar>
#include <QDate>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The next code point of valid UTF-8 at `at`, which moves past it.
char32_t nextCodePoint(const unsigned char *&at)
{
    const unsigned char lead = *at++;
    if (lead < 0x80)
        return lead;
    const int following = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
    char32_t code = lead & (0x3f >> following);
    for (int index = 0; index < following; ++index)
        code = code << 6 | (*at++ & 0x3f);
    return code;
}

// Calls take(word) for each word of the text, in lower case. `word` is
// only room: a UTF-8 text has no more code points than bytes, so it is
// made that long once and filled by index, with no growth check a
// character.
template <typename Take>
void forEachWord(QByteArrayView utf8, std::u32string &word, const Take &take)
{
    const auto *at = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = at + utf8.size();
    if (word.size() < std::size_t(utf8.size()))
        word.resize(std::size_t(utf8.size()));
    char32_t *const room = word.data();
    std::size_t length = 0;
    const auto endWord = [&] {
        if (length > 0)
            take(std::u32string_view(room, length));
        length = 0;
    };
    while (at < end) {
        // Most titles are ASCII, which needs no look-up in Qt's tables.
        if (*at < 0x80) {
            const char code = char(*at++);
            if ((code >= 'a' && code <= 'z') || (code >= '0' && code <= '9')) {
                room[length++] = char32_t(code);
                continue;
            }
            if (code >= 'A' && code <= 'Z') {
                room[length++] = char32_t(code - 'A' + 'a');
                continue;
            }
            endWord();
            continue;
        }
        const char32_t code = nextCodePoint(at);
        if (QChar::isLetterOrNumber(code)) {
            room[length++] = char32_t(QChar::toLower(code));
            continue;
        }
        endWord();
    }
    endWord();
}

QByteArrayView folderName(QByteArrayView link, QByteArrayView directoryName)
{
    if (link.isEmpty())
        return directoryName;
    const qsizetype slash = link.lastIndexOf('/');
    return slash < 0 ? link : link.sliced(slash + 1);
}

// A key of one or two characters as one number, for sorting many at once.
std::uint64_t packedKey(std::u32string_view key)
{
    return std::uint64_t(key[0]) << 21 | (key.size() > 1 ? key[1] : 0);
}

std::u32string unpackedKey(std::uint64_t packed)
{
    std::u32string key(1, char32_t(packed >> 21));
    if ((packed & 0x1fffff) != 0)
        key += char32_t(packed & 0x1fffff);
    return key;
}

// A date as yyyy-MM-dd, as QDate's ISO text writes it, without the
// strings it makes on the way; years past four digits are left to it.
void appendIsoDate(QByteArray &bytes, QDate date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (year < 0 || year > 9999) {
        bytes += date.toString(Qt::ISODate).toLatin1();
        return;
    }
    const char text[10] = {char('0' + year / 1000),     char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                           char('0' + year % 10),       '-',                         char('0' + month / 10),
                           char('0' + month % 10),      '-',                         char('0' + day / 10),
                           char('0' + day % 10)};
    bytes.append(text, sizeof text);
}

QByteArray utf8Of(const std::u32string &key)
{
    return QString::fromUcs4(key.data(), qsizetype(key.size())).toUtf8();
}

}

// The keys of the first searchKeyLength characters, in order, and the
// members each finds, in their order, in one array.
struct SearchIndex::FirstKeys {
    std::vector<std::uint64_t> keys;
    std::vector<std::size_t> ends;
    std::vector<std::uint32_t> members;
};

SearchIndex::SearchIndex(const PlaceGroups &groups, const SearchSetting &setting)
    : groups(groups)
    , setting(setting)
    , directoryName(setting.directoryName.toUtf8())
    , groupOf(groups.members.size())
{
    forEachRange(groups.groupCount(), setting.threads, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t group = begin; group < end; ++group) {
            const std::size_t first = group == 0 ? 0 : groups.groupEnds[group - 1];
            std::fill(groupOf.begin() + first, groupOf.begin() + groups.groupEnds[group], std::uint32_t(group));
        }
    });
}

SearchIndex::~SearchIndex() = default;

template <typename Take>
void SearchIndex::forEachWordOf(std::uint32_t member, std::u32string &word, const Take &take) const
{
    const StoredPlace &place = placeOf(member);
    forEachWord(place.title(), word, take);
    forEachWord(folderName(place.link(), directoryName), word, take);
}

// Counted first, then placed: each range of members counts its keys, and
// then puts its members at its own place in each key's run, so that no
// member is held twice and nothing is sorted but the keys.
SearchIndex::FirstKeys SearchIndex::firstKeys() const
{
    const std::size_t count = groups.members.size();
    const std::size_t ranges = rangeCount(count, setting.threads, 4096);
    // By range: for each of its keys, how many members it finds, and later
    // where the range's next one goes.
    std::vector<std::unordered_map<std::uint64_t, std::size_t>> found(ranges);
    const auto forEachKey = [&](std::size_t range, const auto &take) {
        std::u32string word;
        std::vector<std::uint64_t> keys;
        for (std::size_t member = rangeBoundary(count, ranges, range); member < rangeBoundary(count, ranges, range + 1);
             ++member) {
            if (!setting.onMap[groupOf[member]])
                continue;
            keys.clear();
            forEachWordOf(std::uint32_t(member), word, [&](std::u32string_view lowered) {
                keys.push_back(packedKey(lowered.substr(0, searchKeyLength)));
            });
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            for (const std::uint64_t key : keys)
                take(key, std::uint32_t(member));
        }
    };
    runParts(ranges, [&](std::size_t range) {
        forEachKey(range, [&](std::uint64_t key, std::uint32_t) { ++found[range][key]; });
    });
    FirstKeys first;
    for (const auto &range : found) {
        for (const auto &entry : range)
            first.keys.push_back(entry.first);
    }
    std::sort(first.keys.begin(), first.keys.end());
    first.keys.erase(std::unique(first.keys.begin(), first.keys.end()), first.keys.end());
    std::size_t end = 0;
    for (const std::uint64_t key : first.keys) {
        for (auto &range : found) {
            const auto known = range.find(key);
            if (known == range.end())
                continue;
            const std::size_t hits = known->second;
            known->second = end;
            end += hits;
        }
        first.ends.push_back(end);
    }
    first.members.resize(end);
    runParts(ranges, [&](std::size_t range) {
        forEachKey(range, [&](std::uint64_t key, std::uint32_t member) { first.members[found[range][key]++] = member; });
    });
    return first;
}

// Lists the key with its members (in their order), split into longer keys
// while it has too many. The members of a large key are looked at on all
// threads, in ranges whose findings are joined in their order.
void SearchIndex::addKey(const std::u32string &key, std::vector<std::uint32_t> members)
{
    if (members.size() <= mostHitsAKey) {
        parts.push_back(KeyPart::ofWholeKey(key, std::move(members)));
        return;
    }
    struct Found {
        std::map<std::u32string, std::vector<std::uint32_t>> longer;
        std::vector<std::uint32_t> exact;
    };
    const std::size_t count = members.size();
    const std::size_t ranges = rangeCount(count, setting.threads, 4096);
    std::vector<Found> found(ranges);
    runParts(ranges, [&](std::size_t range) {
        std::u32string word;
        std::vector<std::u32string> keys;
        Found &into = found[range];
        for (std::size_t at = rangeBoundary(count, ranges, range); at < rangeBoundary(count, ranges, range + 1); ++at) {
            const std::uint32_t member = members[at];
            keys.clear();
            bool exact = false;
            forEachWordOf(member, word, [&](std::u32string_view lowered) {
                if (lowered.substr(0, key.size()) != key)
                    return;
                if (lowered.size() == key.size())
                    exact = true;
                else
                    keys.emplace_back(lowered.substr(0, key.size() + 1));
            });
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            for (const std::u32string &longerKey : keys)
                into.longer[longerKey].push_back(member);
            if (exact)
                into.exact.push_back(member);
        }
    });
    std::map<std::u32string, std::vector<std::uint32_t>> longer;
    std::vector<std::uint32_t> exact;
    for (Found &range : found) {
        for (auto &[longerKey, longerMembers] : range.longer) {
            std::vector<std::uint32_t> &joined = longer[longerKey];
            joined.insert(joined.end(), longerMembers.begin(), longerMembers.end());
        }
        exact.insert(exact.end(), range.exact.begin(), range.exact.end());
    }
    // A word every hit shares, as long as the key: nothing to split by.
    if (longer.empty()) {
        parts.push_back(KeyPart::ofWholeKey(key, std::move(members)));
        return;
    }
    parts.push_back(KeyPart::ofSplitKey(key, members, exact));
    members = {};
    exact = {};
    for (auto &[longerKey, longerMembers] : longer)
        addKey(longerKey, std::move(longerMembers));
}

void SearchIndex::appendHit(QByteArray &bytes, std::uint32_t member, const StoredPlace &place) const
{
    const std::uint32_t group = groupOf[member];
    const GroupPin &pin = setting.pins[group];
    bytes += '[';
    appendNumber(bytes, (long long)group);
    bytes += ',';
    appendStringLiteral(bytes, place.title());
    bytes += ",'";
    if (place.date().isValid())
        appendIsoDate(bytes, place.date());
    bytes += "',";
    appendStringLiteral(bytes, place.link().isEmpty() ? QByteArrayView(".") : place.link());
    bytes += ',';
    appendNumber(bytes, pin.latitude);
    bytes += ',';
    appendNumber(bytes, pin.longitude);
    bytes += ',';
    appendNumber(bytes, (long long)setting.aloneZooms[group]);
    bytes += ']';
}

SearchIndex::KeyPart SearchIndex::KeyPart::ofWholeKey(const std::u32string &key, std::vector<std::uint32_t> members)
{
    const std::size_t total = members.size();
    members.resize(std::min(total, mostHitsAKey));
    members.shrink_to_fit();
    return {key, total, false, std::move(members)};
}

// The hits whose word is the key itself first, then the others, in their order.
SearchIndex::KeyPart SearchIndex::KeyPart::ofSplitKey(const std::u32string &key, const std::vector<std::uint32_t> &members,
                                                 const std::vector<std::uint32_t> &exact)
{
    std::vector<std::uint32_t> listed(exact.begin(), exact.begin() + std::ptrdiff_t(std::min(exact.size(), hitsOfASplitKey)));
    auto exactAt = exact.begin();
    for (const std::uint32_t member : members) {
        if (listed.size() >= hitsOfASplitKey)
            break;
        while (exactAt != exact.end() && *exactAt < member)
            ++exactAt;
        if (exactAt == exact.end() || *exactAt != member)
            listed.push_back(member);
    }
    return {key, members.size(), true, std::move(listed)};
}

QByteArray SearchIndex::keyFile(const KeyPart &part) const
{
    QByteArray bytes = "geofoldSearch(";
    appendStringLiteral(bytes, QByteArrayView(utf8Of(part.key)));
    bytes += ",{\"total\":";
    appendNumber(bytes, (long long)part.total);
    bytes += ",\"split\":";
    bytes += part.split ? "true" : "false";
    bytes += ",\"hits\":[";
    // The hits' places are found a step at a time over all of them, so
    // that their scattered reads are under way at once, not one by one.
    const std::size_t count = part.listed.size();
    std::vector<const StoredPlace *> places(count);
    {
        std::vector<PlaceNumber> numbers(count);
        for (std::size_t hit = 0; hit < count; ++hit)
            numbers[hit] = groups.members[part.listed[hit]];
        for (std::size_t hit = 0; hit < count; ++hit)
            places[hit] = &groups.places[numbers[hit]];
    }
    for (std::size_t hit = 0; hit < count; ++hit) {
        bytes += hit == 0 ? "\n" : ",\n";
        appendHit(bytes, part.listed[hit], *places[hit]);
    }
    bytes += "]});\n";
    return bytes;
}

void SearchIndex::findKeys()
{
    const FirstKeys first = firstKeys();
    for (std::size_t key = 0; key < first.keys.size(); ++key) {
        const auto begin = first.members.begin() + std::ptrdiff_t(key == 0 ? 0 : first.ends[key - 1]);
        addKey(unpackedKey(first.keys[key]),
               std::vector<std::uint32_t>(begin, first.members.begin() + std::ptrdiff_t(first.ends[key])));
    }
}

bool SearchIndex::write(QString &problem) const
{
    const QString folder = setting.versionFolder + QStringLiteral("/search");
    if (!setting.files.makeFolders(folder)) {
        problem = QStringLiteral("cannot make the folder ") + folder;
        return false;
    }

    FirstProblem failure;
    forEachItem(parts.size(), setting.threads, [&](std::size_t index) {
        if (failure.known())
            return;
        const KeyPart &part = parts[index];
        const QByteArray name = utf8Of(part.key).toHex();
        QString fileProblem;
        if (!setting.files.writeNewFile(folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".js"),
                            keyFile(part), fileProblem))
            failure.set(fileProblem);
    });
    if (failure.known()) {
        problem = failure.text();
        return false;
    }

    QByteArray keys = "geofoldSearchKeys([";
    std::vector<QByteArray> names;
    for (const KeyPart &part : parts)
        names.push_back(utf8Of(part.key));
    std::sort(names.begin(), names.end());
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0)
            keys += index % 16 == 0 ? ",\n" : ",";
        appendStringLiteral(keys, QByteArrayView(names[index]));
    }
    keys += "]);\n";
    return setting.files.writeNewFile(folder + QStringLiteral("/keys.js"), keys, problem);
}
