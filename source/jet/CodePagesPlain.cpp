// SPDX-License-Identifier: MIT
// A stand-in for the engine's Charset without ICU, for jetcat's program: it hands Jet 3 files (the
// only ones whose text is in a code page) to its data module, whose engine converts them through
// ICU. Here every byte reads as the Latin-1 character of its number, which no answer of the
// program depends on.
#include "jet/Internal.h"

namespace jet {

void Charset::init(int)
{
    single = true;
    for (int b = 0x80; b < 0x100; ++b) {
        char* o = putUtf8(table[b - 0x80], uint32_t(b));
        tableLen[b - 0x80] = uint8_t(o - table[b - 0x80]);
    }
}

size_t Charset::toUtf8(const uint8_t* p, size_t n, char* out) const
{
    char* o = out;
    for (size_t i = 0; i < n; ++i)
        o = putLatin1(o, p[i]);
    return size_t(o - out);
}

std::string Charset::decode(const uint8_t* p, size_t n) const
{
    std::string s(2 * n, '\0');
    s.resize(toUtf8(p, n, s.data()));
    return s;
}

} // namespace jet
