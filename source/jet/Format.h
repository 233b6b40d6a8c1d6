// SPDX-License-Identifier: MIT
// The on-disk layout of each file format, every offset by name. The code that reads pages,
// table definitions and rows takes all its positions from one of these descriptions.
#pragma once

#include <cstdint>

namespace jet {

struct Format {
    uint32_t pageSize;

    // Database definition page (page 0).
    uint32_t hdrMaskStart;   // first byte of the RC4-masked region
    uint32_t hdrMaskLength;  // bytes masked
    uint32_t hdrSortOrder;   // collating sort order
    uint32_t hdrCodePage;    // default code page
    uint32_t hdrDatabaseKey; // non-zero: pages are encrypted
    uint32_t hdrPassword;    // masked database password
    uint32_t hdrPasswordLength;
    uint32_t hdrCreationDate; // double, also the extra password mask (0: none)
    bool passwordDateMask;
    uint32_t hdrCryptoHeader; // ACE: length of the Office encryption description (0: none)

    // Data and long value pages.
    uint32_t dataTdefPage; // owning table definition page ('LVAL' on long value pages)
    uint32_t dataNumRows;
    uint32_t dataRowTable; // first 2-byte row offset

    // Table definition pages.
    uint32_t tdefNextPage;
    uint32_t tdefHeaderSize; // bytes before the definition continues on a following page
    uint32_t tdefNumRows;
    uint32_t tdefMaxCols;
    uint32_t tdefNumVarCols;
    uint32_t tdefNumCols;
    uint32_t tdefDefinitionLength; // bytes of the definition, after the page header
    uint32_t tdefNumIdx;           // logical indexes
    uint32_t tdefNumRealIdx;
    uint32_t tdefUsedPages;   // row pointer to the table's usage map
    uint32_t tdefBlockEnd;    // where the index row counts start
    uint32_t tdefRealIdxSize; // bytes per index row count entry

    // Column blocks of a table definition.
    uint32_t colBlockSize;
    uint32_t colType;
    uint32_t colNumber;
    uint32_t colVarIndex;
    uint32_t colPrecision;
    uint32_t colScale;
    uint32_t colComplexId; // 4 bytes; ACE only (0: none)
    uint32_t colFlags;
    uint32_t colExtFlags; // 0: the format has none
    uint32_t colFixedOffset;
    uint32_t colLength;
    uint32_t colNameLengthSize; // 1 or 2 bytes (index names too)

    // Real index blocks (after the column names): up to ten key columns, each a 2-byte column number
    // (0xFFFF: none) and an order byte (bit 0: ascending), then the index's flags.
    uint32_t ridxBlockSize;
    uint32_t ridxColumns;
    uint32_t ridxFlags;
    // Logical index blocks (after the real ones), then their names.
    uint32_t lidxBlockSize;
    uint32_t lidxRealIndex; // 4 bytes: the real index it uses
    uint32_t lidxType;      // 1 primary key, 2 kept for a relationship

    // Text encoding: code page bytes (Jet 3) or UCS-2 with optional compression (Jet 4 and later).
    bool unicode;

    // Rows.
    uint32_t rowColCountSize; // 1 or 2
    uint32_t rowVarCountSize; // 1 or 2
    bool rowJumpTables;       // 1-byte variable offsets with jump tables (else 2-byte offsets)

    uint32_t lvalChunkHeader; // next-pointer before each piece of a long value chain
};

inline constexpr Format kJet3 = {
    .pageSize = 2048,
    .hdrMaskStart = 0x18,
    .hdrMaskLength = 126,
    .hdrSortOrder = 0x3A,
    .hdrCodePage = 0x3C,
    .hdrDatabaseKey = 0x3E,
    .hdrPassword = 0x42,
    .hdrPasswordLength = 20,
    .hdrCreationDate = 0,
    .passwordDateMask = false,
    .hdrCryptoHeader = 0,
    .dataTdefPage = 4,
    .dataNumRows = 8,
    .dataRowTable = 10,
    .tdefNextPage = 4,
    .tdefHeaderSize = 8,
    .tdefNumRows = 12,
    .tdefMaxCols = 21,
    .tdefNumVarCols = 23,
    .tdefNumCols = 25,
    .tdefDefinitionLength = 8,
    .tdefNumIdx = 27,
    .tdefNumRealIdx = 31,
    .tdefUsedPages = 35,
    .tdefBlockEnd = 43,
    .tdefRealIdxSize = 8,
    .colBlockSize = 18,
    .colType = 0,
    .colNumber = 1,
    .colVarIndex = 3,
    .colPrecision = 11,
    .colScale = 12,
    .colComplexId = 0,
    .colFlags = 13,
    .colExtFlags = 0,
    .colFixedOffset = 14,
    .colLength = 16,
    .colNameLengthSize = 1,
    .ridxBlockSize = 39,
    .ridxColumns = 0,
    .ridxFlags = 38,
    .lidxBlockSize = 20,
    .lidxRealIndex = 4,
    .lidxType = 19,
    .unicode = false,
    .rowColCountSize = 1,
    .rowVarCountSize = 1,
    .rowJumpTables = true,
    .lvalChunkHeader = 4,
};

inline constexpr Format kJet4 = {
    .pageSize = 4096,
    .hdrMaskStart = 0x18,
    .hdrMaskLength = 128,
    .hdrSortOrder = 0x6E,
    .hdrCodePage = 0x3C,
    .hdrDatabaseKey = 0x3E,
    .hdrPassword = 0x42,
    .hdrPasswordLength = 40,
    .hdrCreationDate = 0x72,
    .passwordDateMask = true,
    .hdrCryptoHeader = 0,
    .dataTdefPage = 4,
    .dataNumRows = 12,
    .dataRowTable = 14,
    .tdefNextPage = 4,
    .tdefHeaderSize = 8,
    .tdefNumRows = 16,
    .tdefMaxCols = 41,
    .tdefNumVarCols = 43,
    .tdefNumCols = 45,
    .tdefDefinitionLength = 8,
    .tdefNumIdx = 47,
    .tdefNumRealIdx = 51,
    .tdefUsedPages = 55,
    .tdefBlockEnd = 63,
    .tdefRealIdxSize = 12,
    .colBlockSize = 25,
    .colType = 0,
    .colNumber = 5,
    .colVarIndex = 7,
    .colPrecision = 11,
    .colScale = 12,
    .colComplexId = 0,
    .colFlags = 15,
    .colExtFlags = 16,
    .colFixedOffset = 21,
    .colLength = 23,
    .colNameLengthSize = 2,
    .ridxBlockSize = 52,
    .ridxColumns = 4,
    .ridxFlags = 46,
    .lidxBlockSize = 28,
    .lidxRealIndex = 8,
    .lidxType = 23,
    .unicode = true,
    .rowColCountSize = 2,
    .rowVarCountSize = 2,
    .rowJumpTables = false,
    .lvalChunkHeader = 4,
};

// ACE (.accdb) keeps the Jet 4 layout and adds complex columns and Office encryption.
inline constexpr Format kAce = [] {
    Format f = kJet4;
    f.hdrCryptoHeader = 0x299;
    f.colComplexId = 11;
    return f;
}();

// The format code at kVersionOffset of page 0 (before anything of the format is known), the
// layout it stands for and the version Database::version() reports.
inline constexpr uint32_t kVersionOffset = 0x14;
struct Version {
    uint8_t code;
    const Format* format;
    int number; // 3 Jet 3, 4 Jet 4, 12 ACE 2007, 14 2010, 15 2013, 16 2016, 17 2019
};
inline constexpr Version kVersions[] = {
    {0, &kJet3, 3}, {1, &kJet4, 4}, {2, &kAce, 12}, {3, &kAce, 14}, {4, &kAce, 15}, {5, &kAce, 16}, {6, &kAce, 17},
};

// The 4-byte header of a memo or OLE value in a row: the value's length in the low 30 bits, and
// where its bytes are in the top two.
constexpr uint32_t kLongValueInline = 0x80000000u;  // in the row, after the 12-byte header
constexpr uint32_t kLongValueOnePage = 0x40000000u; // one row of a long value page
                                                    // (neither: a chain of long value page rows)
constexpr uint32_t kLongValueKind = kLongValueInline | kLongValueOnePage;
constexpr uint32_t kLongValueLength = ~kLongValueKind;

} // namespace jet
