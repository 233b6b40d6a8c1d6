// The on-disk layout of each file format, every offset by name. The code that reads pages,
// table definitions and rows takes all its positions from one of these descriptions.
#pragma once

#include <cstdint>

namespace jet {

struct Format {
    const char* name;
    uint32_t pageSize;

    // Database definition page (page 0).
    uint32_t hdrMaskStart;       // first byte of the RC4-masked region
    uint32_t hdrMaskLength;      // bytes masked
    uint32_t hdrVersion;         // format code byte
    uint32_t hdrSortOrder;       // collating sort order
    uint32_t hdrCodePage;        // default code page
    uint32_t hdrDatabaseKey;     // non-zero: pages are encrypted
    uint32_t hdrPassword;        // masked database password
    uint32_t hdrPasswordLength;
    uint32_t hdrCreationDate;    // double, also the extra password mask (0: none)
    bool passwordDateMask;
    uint32_t hdrCryptoHeader;    // ACE: length of the Office encryption description (0: none)

    // Data and long value pages.
    uint32_t dataTdefPage;       // owning table definition page ('LVAL' on long value pages)
    uint32_t dataNumRows;
    uint32_t dataRowTable;       // first 2-byte row offset

    // Table definition pages.
    uint32_t tdefNextPage;
    uint32_t tdefHeaderSize;     // bytes before the definition continues on a following page
    uint32_t tdefLength;
    uint32_t tdefNumRows;
    uint32_t tdefTableType;
    uint32_t tdefMaxCols;
    uint32_t tdefNumVarCols;
    uint32_t tdefNumCols;
    uint32_t tdefNumIdx;
    uint32_t tdefNumRealIdx;
    uint32_t tdefUsedPages;      // row pointer to the table's usage map
    uint32_t tdefBlockEnd;       // where the index row counts start
    uint32_t tdefRealIdxSize;    // bytes per index row count entry

    // Column blocks of a table definition.
    uint32_t colBlockSize;
    uint32_t colType;
    uint32_t colNumber;
    uint32_t colVarIndex;
    uint32_t colPrecision;
    uint32_t colScale;
    uint32_t colComplexId;       // 4 bytes; ACE only (0: none)
    uint32_t colFlags;
    uint32_t colExtFlags;        // 0: the format has none
    uint32_t colFixedOffset;
    uint32_t colLength;
    uint32_t colNameLengthSize;  // 1 or 2 bytes

    // Text encoding: code page bytes (Jet 3) or UCS-2 with optional compression (Jet 4 and later).
    bool unicode;

    // Rows.
    uint32_t rowColCountSize;    // 1 or 2
    uint32_t rowVarCountSize;    // 1 or 2
    uint32_t rowVarEntrySize;    // 1 (with jump tables) or 2
    bool rowJumpTables;

    uint32_t lvalChunkHeader;    // next-pointer before each piece of a long value chain
};

inline constexpr Format kJet3 = {
    "Jet 3", 2048,
    0x18, 126, 0x14, 0x3A, 0x3C, 0x3E, 0x42, 20, 0, false, 0,
    4, 8, 10,
    4, 8, 8, 12, 20, 21, 23, 25, 27, 31, 35, 43, 8,
    18, 0, 1, 3, 11, 12, 0, 13, 0, 14, 16, 1,
    false,
    1, 1, 1, true,
    4,
};

inline constexpr Format kJet4 = {
    "Jet 4", 4096,
    0x18, 128, 0x14, 0x6E, 0x3C, 0x3E, 0x42, 40, 0x72, true, 0,
    4, 12, 14,
    4, 8, 8, 16, 40, 41, 43, 45, 47, 51, 55, 63, 12,
    25, 0, 5, 7, 11, 12, 0, 15, 16, 21, 23, 2,
    true,
    2, 2, 2, false,
    4,
};

// ACE (.accdb) keeps the Jet 4 layout and adds complex columns and Office encryption.
inline constexpr Format kAce = {
    "ACE", 4096,
    0x18, 128, 0x14, 0x6E, 0x3C, 0x3E, 0x42, 40, 0x72, true, 0x299,
    4, 12, 14,
    4, 8, 8, 16, 40, 41, 43, 45, 47, 51, 55, 63, 12,
    25, 0, 5, 7, 11, 12, 11, 15, 16, 21, 23, 2,
    true,
    2, 2, 2, false,
    4,
};

} // namespace jet
