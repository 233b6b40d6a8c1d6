// SPDX-License-Identifier: MIT
#include "jetcat/NameOrder.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace jetcat {

namespace {

// The weight of each printable ASCII character, its place in kNameOrder; 0 for the others.
constexpr std::array<uint8_t, 128> makeWeights()
{
    std::array<uint8_t, 128> w{};
    for (size_t i = 0; i < kNameOrder.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(kNameOrder[i]);
        // Weights start at 1, which leaves 0 for characters outside kNameOrder: the space gets 1,
        // '_' gets 2.
        w[c] = uint8_t(i + 1);
        if (c >= 'a' && c <= 'z')
            w[c - 'a' + 'A'] = uint8_t(i + 1);
    }
    return w;
}

constexpr std::array<uint8_t, 128> kWeights = makeWeights();

static_assert(kNameOrder.size() == 0x7F - 0x20 - 26, "every printable ASCII character once, small letters for both");

} // namespace

bool plainName(std::string_view name)
{
    // A byte from 0x80 up fails either way: a signed char is negative, an unsigned one is above
    // 0x7E. An empty name passes.
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool plainNameLess(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The mask keeps the index within the table even for a byte above 0x7F.
        const uint8_t wa = kWeights[static_cast<unsigned char>(a[i]) & 0x7F];
        const uint8_t wb = kWeights[static_cast<unsigned char>(b[i]) & 0x7F];
        if (wa != wb)
            return wa < wb;
    }
    // No weight differed up to the shorter length: "Tab" comes before "Table".
    if (a.size() != b.size())
        return a.size() < b.size();
    // Equal but for case: "Orders" comes before "orders", as 'O' is 0x4F and 'o' 0x6F.
    return a < b;
}

bool sortPlainNames(std::vector<std::string>& names)
{
    // Checked in full before sorting, so that a false return leaves the order untouched.
    if (!std::all_of(names.begin(), names.end(), [](const std::string& n) { return plainName(n); }))
        return false;
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return plainNameLess(a, b); });
    return true;
}

} // namespace jetcat
