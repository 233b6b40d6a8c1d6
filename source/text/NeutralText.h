// SPDX-License-Identifier: MIT
// The text of a value for programs, whatever the locale: what `jetcat --csv` writes and SQLite gets
// as TEXT. Another program reads it back to the same value.
//
//   Yes/No               "true" / "false"
//   whole numbers        decimal digits
//   Single, Double       the shortest text that reads back as the same Single or Double
//                        (std::to_chars): "727.5636800328681", "0.1", "1e+300"; "NaN", "Infinity",
//                        "-Infinity"
//   Currency, Decimal    the exact decimal with all its scale digits: "12.3400"
//   Date/Time            "1974-09-21 13:05:00"; a stored value that is no date, its day number
//   Date/Time Extended   "2021-06-14 22:45:12.3456789"
//   Text, Memo           as they are
//   Binary, OLE          the hex prefix ("0x") and lowercase hex digits
//   Replication ID       "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   complex columns      the items' texts by these rules, joined by "; "
//   Null                 nothing (the caller decides how a Null shows)
#pragma once

#include "jet/Jet.h"

#include <string>
#include <string_view>

namespace ado {

void appendNeutralText(std::string& out, const jet::Value& v, std::string_view hexPrefix = "0x");
// A Date/Time or Date/Time Extended value by a strftime(3) pattern ("%d/%m/%Y %H:%M"), to the
// second, in the C locale (the names of days and months in English) whatever the user's locale. The
// value has no time zone: %z is +0000 and %Z is empty. A stored value that is no date, or any other
// kind, gets its text by the rules above.
void appendDateByPattern(std::string& out, const jet::Value& v, const std::string& pattern);
// The shortest text that reads back as x.
void appendShortest(std::string& out, double x);
void appendShortest(std::string& out, float x);

} // namespace ado
