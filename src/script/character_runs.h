#pragma once
// Copies a text with some of its characters replaced, run by run: a quick
// scan, a table lookup a character, finds the next one to replace, and the
// run before it is copied whole. Most titles and links hold none, and are
// then shared, not copied.

#include <QString>

#include <array>

// Which characters a replacement touches: ASCII ones by table, and beyond
// ASCII only the two JavaScript line terminators, where asked for.
struct ReplacedCharacters {
    std::array<bool, 128> ascii{};
    bool lineTerminators = false;
};

// The characters that `replacementFor` gives a text for: read from the
// replacements themselves, so that which characters are looked for and
// what stands for them cannot disagree.
template <typename ReplacementFor>
constexpr ReplacedCharacters replacedBy(ReplacementFor replacementFor)
{
    ReplacedCharacters replaced;
    for (char16_t character = 0; character < 128; ++character)
        replaced.ascii[character] = !replacementFor(character).empty();
    replaced.lineTerminators = !replacementFor(char16_t(0x2028)).empty() && !replacementFor(char16_t(0x2029)).empty();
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
