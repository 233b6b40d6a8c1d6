// SPDX-License-Identifier: MIT
// The one table of column kinds: per kind its stored type code, the name people know it by, the
// ADO type number the data layer gives it, how a row stores it, its size in the fixed part of a row.
// Every fact about a kind is read here; code that must treat kinds differently switches over
// ColumnType without a default, so that a new kind shows where it is missing. (What a kind becomes
// in SQL is the SQL writers' own table, export/sql/SqlSchema.cpp.)
#pragma once

#include "jet/Jet.h"

#include <cstdint>

namespace jet {

enum class Storage : uint8_t {
    NullMask, // the value is the row's null-mask bit (Yes/No)
    Fixed,    // in the fixed part of the row, fixedSize bytes
    Variable, // in the variable part, its length given by the row's offset table
    LongValue // a long value: in the row, or on long value pages it points to
};

struct ColumnKind {
    ColumnType type;
    const char* name; // as Access names it
    int adoType;      // ADO DataTypeEnum
    Storage storage;
    uint8_t fixedSize;  // bytes in the fixed part of a row; 0 for the other storages
    uint8_t leastBytes; // the fewest bytes a present value takes (a shorter one is damage)
    bool number;        // a number, compared and aligned as one
};

inline constexpr ColumnKind kColumnKinds[] = {
    // type, name, ado, storage, size, least, number
    {ColumnType::Boolean, "Yes/No", 11, Storage::NullMask, 0, 0, false},
    {ColumnType::Byte, "Byte", 17, Storage::Fixed, 1, 1, true},
    {ColumnType::Int, "Integer", 2, Storage::Fixed, 2, 2, true},
    {ColumnType::Long, "Long Integer", 3, Storage::Fixed, 4, 4, true},
    {ColumnType::Money, "Currency", 6, Storage::Fixed, 8, 8, true},
    {ColumnType::Float, "Single", 4, Storage::Fixed, 4, 4, true},
    {ColumnType::Double, "Double", 5, Storage::Fixed, 8, 8, true},
    {ColumnType::DateTime, "Date/Time", 7, Storage::Fixed, 8, 8, false},
    {ColumnType::Binary, "Binary", 204, Storage::Variable, 0, 0, false},
    {ColumnType::Text, "Text", 202, Storage::Variable, 0, 0, false},
    {ColumnType::Ole, "OLE Object", 205, Storage::LongValue, 0, 0, false},
    {ColumnType::Memo, "Memo", 203, Storage::LongValue, 0, 0, false},
    {ColumnType::Guid, "Replication ID", 72, Storage::Fixed, 16, 16, false},
    {ColumnType::Numeric, "Decimal", 131, Storage::Fixed, 17, 17, true},
    {ColumnType::Complex, "Attachment or multi-value", 136, Storage::Fixed, 4, 4, false},
    {ColumnType::BigInt, "Large Number", 20, Storage::Fixed, 8, 8, true},
    {ColumnType::ExtDateTime, "Date/Time Extended", 135, Storage::Fixed, 42, 0, false},
};

namespace kinds_detail {
constexpr size_t kCodes = 0x15; // the type codes run from 0x01 to 0x14
constexpr size_t kNone = 0xFF;
// Where each stored type code's row is: read on every value decoded, so a look-up, not a search.
constexpr auto index()
{
    struct Index {
        uint8_t row[kCodes];
    } ix{};
    for (size_t c = 0; c < kCodes; ++c)
        ix.row[c] = uint8_t(kNone);
    for (size_t i = 0; i < sizeof kColumnKinds / sizeof kColumnKinds[0]; ++i)
        ix.row[uint8_t(kColumnKinds[i].type)] = uint8_t(i);
    return ix;
}
inline constexpr auto kIndex = index();
} // namespace kinds_detail

// The kind of a stored type code; null for a code that is no kind of ours (the fixed long binary
// 0x11, damage).
constexpr const ColumnKind* findColumnKind(uint8_t code)
{
    if (code >= kinds_detail::kCodes || kinds_detail::kIndex.row[code] == kinds_detail::kNone)
        return nullptr;
    return &kColumnKinds[kinds_detail::kIndex.row[code]];
}

// The kind of a column type (every ColumnType has its row).
constexpr const ColumnKind& columnKind(ColumnType t)
{
    // By the row's number, not a pointer, so that the checks below stay constant expressions
    // under the sanitizers too.
    const uint8_t code = uint8_t(t);
    const uint8_t row = code < kinds_detail::kCodes ? kinds_detail::kIndex.row[code] : kinds_detail::kNone;
    return kColumnKinds[row == kinds_detail::kNone ? 8 : row]; // Binary: never taken, every type has a row
}

namespace kinds_checked {
constexpr bool everyTypeHasItsRow()
{
    for (size_t i = 0; i < sizeof kColumnKinds / sizeof kColumnKinds[0]; ++i)
        if (kinds_detail::kIndex.row[uint8_t(kColumnKinds[i].type)] != i)
            return false;
    return columnKind(ColumnType::Binary).type == ColumnType::Binary;
}
static_assert(everyTypeHasItsRow(), "one row a kind");
} // namespace kinds_checked

} // namespace jet
