// SPDX-License-Identifier: MIT
// Criteria of Recordset::Find.
//
//   column = number            Qty=12, [Unit price]=3,5 (the number as the regional settings write it,
//                              or with "." as the decimal point)
//   column = #date#            Ordered=#21.09.1974# (the date as ValueText writes it: short date,
//                              short date and long time, or long time alone; any other form that
//                              ValueFormat::parseDate reads, ISO among them). On a Date/Time
//                              Extended column a criterion without a fraction of the second matches
//                              every value within that second; one with a fraction ("10:45:12.35 PM",
//                              1 to 7 digits) the values that show those digits when rounded to them.
//   column LIKE 'text'         City LIKE 'Ber*' ("*" matches any run of characters, case is ignored);
//                              "%" is the same wildcard as "*" (City LIKE '%er%'); "_" and "?" are
//                              no wildcards, they match only themselves, as in the Find of ADO
//   column = 'text'            City = 'Berlin' (case is ignored)
// The column is a bare name or a name in square brackets; inside quotes a doubled apostrophe stands
// for one. Anything else is refused with BadArgument. A Null value matches nothing.
#pragma once

#include "text/LocaleText.h"

#include "jet/Jet.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ado {

struct Criteria {
    enum class Op { Equal, Like };
    enum class Literal { Number, Date, Text };
    std::string column; // without the brackets
    Op op = Op::Equal;
    Literal literal = Literal::Number;
    std::string text;     // the literal as written, quotes and doubled apostrophes resolved
    double number = 0;    // Number
    DateSeconds date = 0; // Date
    // Date: the fraction of the second written after the seconds ("10:45:12.35 PM": 35, 2 digits);
    // no digits when none was written.
    uint32_t fraction = 0;
    int fractionDigits = 0;
};

// Throws jet::Error BadArgument when the text is no criteria.
Criteria parseCriteria(std::string_view text, const ValueFormat& format);

// Tests values of one column against a parsed criteria. Not thread-safe (keeps scratch buffers).
class CriteriaMatcher {
public:
    CriteriaMatcher(const Criteria& c, const ValueFormat& format);
    bool matches(const jet::Value& v) const;

private:
    bool matchNumber(const jet::Value& v) const;
    bool matchText(std::string_view text) const;
    bool equalText(std::string_view text) const;

    Criteria crit;
    const ValueFormat& fmt;
    // Number: exact forms for whole numbers and currency where the literal has them.
    bool wholeExact = false;
    int64_t whole = 0;
    bool moneyExact = false;
    int64_t money = 0;
    std::string canonical; // sign, digits and exponent, for Decimal values
    // Text: the pattern split at "*", case-folded.
    std::vector<std::u32string> segments;
    bool anchoredStart = true, anchoredEnd = true;
    mutable std::u32string scratch;
    mutable std::string textScratch;
};

// Case-folded UTF-32 of a UTF-8 text (invalid bytes become U+FFFD).
void foldUtf8(std::string_view s, std::u32string& out);

} // namespace ado
