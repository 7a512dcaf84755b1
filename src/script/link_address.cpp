#include "script/link_address.h"

#include "script/character_runs.h"

#include <algorithm>

namespace {

bool isSchemeCharacter(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9')
        || code == u'+' || code == u'-' || code == u'.';
}

// Whether a browser would read the address as starting with a URL scheme,
// such as "javascript:". Browsers drop tabs and line breaks anywhere in a URL
// and control characters and spaces before it, so those are passed over too.
bool startsWithUrlScheme(const QString &address)
{
    qsizetype schemeCharacters = 0;
    bool started = false;
    for (const QChar character : address) {
        const char16_t code = character.unicode();
        if (code == u'\t' || code == u'\n' || code == u'\r')
            continue;
        if (!started && code <= u' ')
            continue;
        started = true;
        if (code == u':')
            return schemeCharacters > 0;
        if (!isSchemeCharacter(character))
            return false;
        ++schemeCharacters;
    }
    return false;
}

constexpr QLatin1String percentEscape(char16_t character)
{
    switch (character) {
    case '%':
        return QLatin1String("%25");
    case '#':
        return QLatin1String("%23");
    case '?':
        return QLatin1String("%3F");
    case '\\':
        return QLatin1String("%5C");
    default:
        return QLatin1String();
    }
}

constexpr ReplacedCharacters percentEscaped = replacedBy(percentEscape);

}

QString percentEncodedPath(const QString &path)
{
    return replaceCharacters(path, percentEscaped, percentEscape);
}

bool needsPercentEncoding(QByteArrayView utf8)
{
    // The escaped characters are ASCII, and no byte of a longer character is.
    return std::any_of(utf8.begin(), utf8.end(), [](char byte) {
        const auto code = static_cast<unsigned char>(byte);
        return code < 128 && percentEscaped.ascii[code];
    });
}

QString folderAddress(const QString &link, const LinkForm &form)
{
    if (!form.absoluteLinks && !form.relativeBase.isEmpty()) {
        // The base names the root and leads every address, so no name below
        // it can read as a scheme.
        QString address = form.relativeBase;
        address += QLatin1Char('/');
        if (!link.isEmpty()) {
            address += percentEncodedPath(link);
            address += QLatin1Char('/');
        }
        return address;
    }
    // The scan root's relative link is empty; "./" keeps it the page's folder
    // where "/" would name the top of the disk or of the web server.
    const QString path = !form.absoluteLinks && link.isEmpty() ? QStringLiteral(".") : percentEncodedPath(link);
    QString address;
    address.reserve(path.size() + 8);
    if (form.absoluteLinks && form.fileUrlPrefix)
        address += QLatin1String("file://");
    // Without "file://" the address is read as a URL of its own, and a folder
    // named like "javascript:..." would make it run script in the map page;
    // "./" keeps it pointing at the same folder.
    else if (startsWithUrlScheme(path))
        address += QLatin1String("./");
    address += path;
    address += QLatin1Char('/');
    return address;
}
