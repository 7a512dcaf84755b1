#include "text/local_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <langinfo.h>

#include <cstring>

namespace {

// Qt 6 takes every Unix locale to be UTF-8; a user whose locale is, say,
// ISO-8859-15 still has location files in that encoding, so the codeset the
// C library reports is honoured. Plain ASCII (the C locale) reads as UTF-8,
// which is what names on such systems nearly always are.
const char *localCodeset()
{
    static const char *const codeset = [] {
        const char *name = nl_langinfo(CODESET);
        if (name == nullptr || std::strcmp(name, "UTF-8") == 0 || std::strcmp(name, "ANSI_X3.4-1968") == 0)
            return static_cast<const char *>(nullptr);
        QStringDecoder probe(name);
        return probe.isValid() ? name : static_cast<const char *>(nullptr);
    }();
    return codeset;
}

}

QString fromLocalEncoding(QByteArrayView bytes)
{
    const char *codeset = localCodeset();
    if (codeset == nullptr)
        return QString::fromUtf8(bytes);
    // One a thread: location files may be read on several at once.
    thread_local QStringDecoder decoder(codeset);
    decoder.resetState();
    return decoder.decode(bytes);
}

QByteArray toLocalEncoding(const QString &text)
{
    const char *codeset = localCodeset();
    if (codeset == nullptr)
        return text.toUtf8();
    thread_local QStringEncoder encoder(codeset);
    encoder.resetState();
    return encoder.encode(text);
}

bool isValidInLocalEncoding(QByteArrayView bytes)
{
    const char *codeset = localCodeset();
    if (codeset == nullptr)
        return bytes.isValidUtf8();
    thread_local QStringDecoder decoder(codeset);
    decoder.resetState();
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

QString localEncodingName()
{
    const char *codeset = localCodeset();
    return codeset == nullptr ? QStringLiteral("UTF-8") : QString::fromLatin1(codeset);
}

bool localEncodingIsUtf8()
{
    return localCodeset() == nullptr;
}
