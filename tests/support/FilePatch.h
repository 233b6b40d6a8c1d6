// SPDX-License-Identifier: MIT
#pragma once
// Byte patches on copies of Jet 4 database files, for tests that damage pages on purpose: whole
// files in and out, little-endian numbers, and the data pages of a table.
//
//   QByteArray data = filepatch::readAll(copy);
//   const int patched = filepatch::pointFirstRowsPastPage(data, [](uint32_t tdef) { return tdef >= 3; });
//   filepatch::writeAll(copy, data);
#include "jet/Format.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <utility>

namespace filepatch {

// The fixture writer's files are Jet 4; every position below is the engine's.
constexpr const jet::Format& kFormat = jet::kJet4;
constexpr qsizetype kPage = kFormat.pageSize;

// The whole file, or an empty array when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's contents with data.
inline bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline unsigned u16(const QByteArray& d, qsizetype at) { return uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8); }

inline uint32_t u32(const QByteArray& d, qsizetype at)
{
    return uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8) | (uint8_t(d[at + 2]) << 16) |
        (uint32_t(uint8_t(d[at + 3])) << 24);
}

inline void put32(QByteArray& d, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Calls patch(pg, rows), with the byte offset and the row count of the page, for every whole data
// page from page 3 on whose table definition page number passes owned(tdef). Long value pages are
// passed over. patch returns whether it changed the page; the result counts the changed pages.
template <class Owned, class Patch>
int patchDataPages(QByteArray& data, Owned owned, Patch patch)
{
    int patched = 0;
    for (qsizetype pg = 3 * kPage; pg + kPage <= data.size(); pg += kPage) {
        const qsizetype tdef = pg + kFormat.dataTdefPage;
        if (data[pg] != 0x01 || data.mid(tdef, 4) == "LVAL" || !owned(u32(data, tdef)))
            continue;
        if (patch(pg, u16(data, pg + kFormat.dataNumRows)))
            ++patched;
    }
    return patched;
}

// Points the first row offset of every such data page that holds two rows or more past the end of
// its page, so the first row and the end of the second lie outside it. Returns how many pages
// were changed.
template <class Owned>
int pointFirstRowsPastPage(QByteArray& data, Owned owned)
{
    return patchDataPages(data, owned, [&data](qsizetype pg, unsigned rows) {
        if (rows < 2)
            return false;
        data[pg + kFormat.dataRowTable] = char(0xF0);
        data[pg + kFormat.dataRowTable + 1] = char(0x1F);
        return true;
    });
}

// Encrypts the file as Jet does for a non-zero database key: the key goes into the masked header
// (where it was 0), and every page after the first is RC4 with the key XOR the page number.
inline void encryptPages(QByteArray& data, uint32_t key)
{
    for (int i = 0; i < 4; ++i)
        data[0x3E + i] = char(data[0x3E + i] ^ char(key >> (8 * i)));
    for (qsizetype p = 1; (p + 1) * kPage <= data.size(); ++p) {
        const uint32_t k = key ^ uint32_t(p);
        uint8_t s[256];
        for (int i = 0; i < 256; ++i)
            s[i] = uint8_t(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + uint8_t(k >> (8 * (i % 4)))) & 0xFF;
            std::swap(s[i], s[j]);
        }
        uint8_t* b = reinterpret_cast<uint8_t*>(data.data()) + p * kPage;
        for (qsizetype n = 0, i = 0, j = 0; n < kPage; ++n) {
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            std::swap(s[i], s[j]);
            b[n] ^= s[(s[i] + s[j]) & 0xFF];
        }
    }
}

} // namespace filepatch
