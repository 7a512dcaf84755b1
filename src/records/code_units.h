#pragma once
// One code unit of a text kept as UTF-16 or as UTF-8, as a number: what the
// readers of plain ASCII forms (dates, decimals) compare, whichever way the
// text is kept. A byte beyond ASCII never equals an ASCII character.

#include <QByteArrayView>
#include <QStringView>

inline char16_t unitAt(QStringView text, qsizetype at)
{
    return text[at].unicode();
}

inline char16_t unitAt(QByteArrayView text, qsizetype at)
{
    return char16_t(static_cast<unsigned char>(text[at]));
}
