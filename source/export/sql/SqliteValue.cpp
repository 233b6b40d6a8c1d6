// SPDX-License-Identifier: MIT
#include "export/sql/SqliteValue.h"

#include <charconv>

namespace ado {

namespace {
constexpr int64_t kFifteenDigits = 1000000000000000; // 10^15
}

SqliteAmount sqliteAmount(std::string_view exact)
{
    SqliteAmount a;
    const size_t point = exact.find('.');
    std::string_view whole = exact.substr(0, point), fraction;
    if (point != std::string_view::npos)
        fraction = exact.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    if (fraction.empty()) {
        const auto r = std::from_chars(whole.data(), whole.data() + whole.size(), a.i);
        if (r.ec == std::errc() && r.ptr == whole.data() + whole.size())
            return a; // Integer
    }
    size_t significant = 0;
    bool leading = true;
    for (std::string_view part : {whole, fraction})
        for (char c : part) {
            if (c < '0' || c > '9')
                continue;
            if (c != '0')
                leading = false;
            if (!leading)
                ++significant;
        }
    // Trailing zeros of a whole number beyond 64 bits are no digits of its own either.
    if (fraction.empty())
        for (size_t k = whole.size(); k > 0 && whole[k - 1] == '0' && significant > 1; --k)
            --significant;
    std::from_chars(exact.data(), exact.data() + exact.size(), a.d);
    a.storage = significant <= 15 ? SqliteAmount::Storage::Real : SqliteAmount::Storage::Nearest;
    return a;
}

SqliteAmount sqliteAmount(int64_t tenThousandths)
{
    SqliteAmount a;
    if (tenThousandths % 10000 == 0) {
        a.i = tenThousandths / 10000;
        return a;
    }
    if (tenThousandths > -kFifteenDigits && tenThousandths < kFifteenDigits) {
        // Below 2^53 the count is exact as a double, and one division rounds to the nearest.
        a.storage = SqliteAmount::Storage::Real;
        a.d = double(tenThousandths) / 10000.0;
        return a;
    }
    jet::Value v;
    v.kind = jet::Value::Kind::Money;
    v.i = tenThousandths;
    std::string text;
    appendNeutralText(text, v);
    return sqliteAmount(text);
}

} // namespace ado
