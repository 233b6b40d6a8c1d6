// SPDX-License-Identifier: MIT
#include "data/Names.h"

#include "jet/Jet.h"

#include <QString>

namespace ado {

namespace {
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
} // namespace

std::string trimmedCopy(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// Case-insensitive order of names, ties broken by the exact text so the order is total.
bool lessNoCase(const std::string& a, const std::string& b)
{
    const int c = QString::compare(qs(a), qs(b), Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return a < b;
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() == b.size() && jet::foldName(a) == jet::foldName(b))
        return true;
    return QString::compare(qs(a), qs(b), Qt::CaseInsensitive) == 0;
}

} // namespace ado
