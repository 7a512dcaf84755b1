#include "walker/folder_listing.h"

#include "records/utf8_text.h"


#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

enum class EntryKind { File, Folder, Other };

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Compared by hand: strcasecmp follows the locale, and a Turkish one does
// not take "I" for the capital of "i".
bool endsWithIgnoringAsciiCase(QByteArrayView name, QByteArrayView lowerSuffix)
{
    if (name.size() < lowerSuffix.size())
        return false;
    const char *tail = name.data() + name.size() - lowerSuffix.size();
    for (qsizetype i = 0; i < lowerSuffix.size(); ++i) {
        if (asciiLower(tail[i]) != lowerSuffix[i])
            return false;
    }
    return true;
}

// Names that are no valid UTF-8 would not survive the round trip through
// text, so they could neither be opened again nor linked to. The others are
// read with textFromUtf8: QFile::decodeName drops a byte order mark at the
// start, and the folder of that name would not open again.
bool isUsableName(QByteArrayView name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii || name.isValidUtf8();
}

// The directory read gives the kind of most entries; only links and file
// systems that leave it open cost a stat, which follows the link.
EntryKind entryKind(int folderFd, const char *name, unsigned char type)
{
    switch (type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat status;
    if (::fstatat(folderFd, name, &status, 0) != 0)
        return EntryKind::Other; // a dangling link, or one we may not follow
    if (S_ISREG(status.st_mode))
        return EntryKind::File;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

struct SortedName {
    QString lowerName;
    QString name;
};

bool lowerCasedOrder(const SortedName &left, const SortedName &right)
{
    const int byLower = left.lowerName.compare(right.lowerName);
    return byLower != 0 ? byLower < 0 : left.name < right.name;
}

std::vector<QString> sortedByLowerCasedName(std::vector<QString> names)
{
    if (names.size() < 2)
        return names;
    std::vector<SortedName> keyed;
    keyed.reserve(names.size());
    for (QString &name : names)
        keyed.push_back({name.toLower(), std::move(name)});
    std::sort(keyed.begin(), keyed.end(), lowerCasedOrder);
    std::vector<QString> sorted;
    sorted.reserve(keyed.size());
    for (SortedName &entry : keyed)
        sorted.push_back(std::move(entry.name));
    return sorted;
}

}

bool isDefaultImageName(QByteArrayView name)
{
    return endsWithIgnoringAsciiCase(name, ".jpg") || endsWithIgnoringAsciiCase(name, ".jpeg")
        || endsWithIgnoringAsciiCase(name, ".png");
}

bool isLocationFileName(QByteArrayView name)
{
    return name.size() == 13 && endsWithIgnoringAsciiCase(name, "location.info");
}

bool precedesInUtf16(QByteArrayView left, QByteArrayView right)
{
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[i]);
        if (a == b)
            continue;
        // UTF-8 bytes sort as code points; UTF-16 puts the characters beyond
        // U+FFFF (lead bytes F0 to F4, surrogates in UTF-16) before those
        // from U+E000 to U+FFFF (lead bytes EE and EF). Elsewhere both agree.
        const bool aBeyond = a >= 0xF0;
        const bool bBeyond = b >= 0xF0;
        if (aBeyond != bBeyond && (a >= 0xEE && b >= 0xEE))
            return aBeyond;
        return a < b;
    }
    return left.size() < right.size();
}

FolderListing listFolder(int folderFd, ListingBuffer &buffer, bool (*wantedFile)(QByteArrayView name))
{
    FolderListing listing;
    QByteArray firstPicture;
    std::vector<QString> locationFiles;
    std::vector<QString> subfolders;
    // Read straight from the descriptor the walk holds: a DIR stream would
    // cost a dup, a stat and two fcntl calls for every folder. The read
    // starts at the beginning because every folder is read once, just opened.
    for (;;) {
        const ssize_t filled = ::getdents64(folderFd, buffer.bytes, sizeof buffer.bytes);
        if (filled <= 0)
            break; // the end, or a folder that cannot be read further
        for (ssize_t offset = 0; offset < filled;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer.bytes + offset);
            offset += entry->d_reclen;
            const QByteArrayView name(entry->d_name, qsizetype(std::strlen(entry->d_name)));
            if (name.startsWith('.'))
                continue; // hidden, and "." and ".." with them
            const EntryKind kind = entryKind(folderFd, entry->d_name, entry->d_type);
            if (kind == EntryKind::Other)
                continue;
            if (kind == EntryKind::Folder) {
                if (isUsableName(name))
                    subfolders.push_back(textFromUtf8(name));
                continue;
            }
            if (isLocationFileName(name)) {
                locationFiles.push_back(QString::fromLatin1(name));
                continue;
            }
            if (isDefaultImageName(name) && (firstPicture.isEmpty() || precedesInUtf16(name, firstPicture))
                && isUsableName(name))
                firstPicture = name.toByteArray();
            if (wantedFile != nullptr && wantedFile(name) && isUsableName(name))
                listing.wantedFiles.push_back(name.toByteArray());
        }
    }
    listing.defaultImage = textFromUtf8(firstPicture);
    for (const QString &name : sortedByLowerCasedName(std::move(locationFiles)))
        listing.locationFiles.push_back(name.toLatin1());
    listing.subfolders = sortedByLowerCasedName(std::move(subfolders));
    std::sort(listing.wantedFiles.begin(), listing.wantedFiles.end());
    return listing;
}
