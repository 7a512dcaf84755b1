#pragma once
// What stands for each character that HTML and JavaScript string escaping
// replace; empty for a character that stays itself. The QString escapers
// and the writer's UTF-8 escaping both read them, so the two cannot drift.

#include <string_view>

constexpr std::string_view htmlReplacement(char16_t character)
{
    switch (character) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return {};
    }
}

constexpr std::string_view jsStringReplacement(char16_t character)
{
    switch (character) {
    case '\\':
        return "\\\\";
    case '\'':
        return "\\'";
    case '\r':
        return "\\r";
    case '\n':
        return "\\n";
    case 0x2028:
        return "\\u2028";
    case 0x2029:
        return "\\u2029";
    default:
        return {};
    }
}
