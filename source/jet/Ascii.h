// ASCII case folding: the one rule for names and keywords that compare without regard to case
// (table, column and property names, connection text keys, date words). Letters outside ASCII keep
// their case.
#pragma once

#include <string>
#include <string_view>

namespace jet {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string asciiLowered(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = asciiLower(c);
    return r;
}

constexpr bool equalAsciiCi(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

constexpr bool startsWithAsciiCi(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && equalAsciiCi(s.substr(0, prefix.size()), prefix);
}

} // namespace jet
