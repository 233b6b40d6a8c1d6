// SPDX-License-Identifier: MIT
// The order in which the viewer lists table names, for names of printable ASCII characters: the
// order of the schema rowset (Connection::OpenSchema: en-US collation, case-insensitive,
// punctuation counted), computed without the collation library.
//
// For such names that collation compares the characters one by one by a single weight each, with
// the letters of either case alike: the space, then the punctuation and symbols in the order of
// kNameOrder, the digits, the letters; a name that is the start of another comes first. Names equal
// by that order (differing only in case) are ordered by their bytes, as OpenSchema breaks its ties.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jetcat {

// The printable ASCII characters from the lowest weight to the highest, capital letters left out
// (they weigh as their small letters).
inline constexpr std::string_view kNameOrder =
    " _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$0123456789abcdefghijklmnopqrstuvwxyz";

// Whether every character of name is printable ASCII (0x20 to 0x7E), the names this order covers.
bool plainName(std::string_view name);

// Whether a comes before b; both plain names.
bool plainNameLess(std::string_view a, std::string_view b);

// Sorts names in the listing's order and returns true when all are plain names; otherwise leaves them
// as they are and returns false (the collation is needed).
bool sortPlainNames(std::vector<std::string>& names);

} // namespace jetcat
