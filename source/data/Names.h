// SPDX-License-Identifier: MIT
// Names as the provider compares them: without regard to case (ASCII and beyond), the exact text
// breaking ties so that an order is total.
#pragma once

#include <string>
#include <string_view>

namespace ado {

bool equalNoCase(const std::string& a, const std::string& b);
bool lessNoCase(const std::string& a, const std::string& b);
// Blanks (space, tab, CR, LF) cut from both ends.
std::string trimmedCopy(std::string_view s);

} // namespace ado
