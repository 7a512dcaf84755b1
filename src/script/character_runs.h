#pragma once
// Copies a text with some of its characters replaced, run by run: a quick
// scan, a table lookup a character, finds the next one to replace, and the
// run before it is copied whole. Most titles and links hold none, and are
// then shared, not copied.

#include <QString>

#include <array>
#include <string_view>

// Which characters a replacement touches: ASCII ones by table, and beyond
// ASCII only the two JavaScript line terminators, where asked for.
struct ReplacedCharacters {
    std::array<bool, 128> ascii{};
    bool lineTerminators = false;
};

constexpr ReplacedCharacters replacedCharacters(std::string_view ascii, bool lineTerminators = false)
{
    ReplacedCharacters replaced;
    for (const char character : ascii)
        replaced.ascii[static_cast<unsigned char>(character)] = true;
    replaced.lineTerminators = lineTerminators;
    return replaced;
}

inline qsizetype nextReplaced(const char16_t *characters, qsizetype from, qsizetype size,
                              const ReplacedCharacters &replaced)
{
    for (qsizetype at = from; at < size; ++at) {
        const char16_t character = characters[at];
        if (character < 128 ? replaced.ascii[character]
                            : replaced.lineTerminators && (character == 0x2028 || character == 0x2029))
            return at;
    }
    return size;
}

// `replacementFor` gives the text that stands for each replaced character.
template <typename ReplacementFor>
QString replaceCharacters(const QString &text, const ReplacedCharacters &replaced, ReplacementFor replacementFor)
{
    const auto *characters = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype at = nextReplaced(characters, 0, size, replaced);
    if (at == size)
        return text;
    QString result;
    result.reserve(size + size / 8 + 8);
    qsizetype copiedUpTo = 0;
    while (at < size) {
        result.append(text.constData() + copiedUpTo, at - copiedUpTo);
        result.append(replacementFor(characters[at]));
        copiedUpTo = at + 1;
        at = nextReplaced(characters, copiedUpTo, size, replaced);
    }
    result.append(text.constData() + copiedUpTo, size - copiedUpTo);
    return result;
}
