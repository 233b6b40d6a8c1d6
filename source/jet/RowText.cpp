// SPDX-License-Identifier: MIT
// The text of a value as UTF-8, into the reader's scratch memory, or a view into the file where the
// stored bytes are their own UTF-8: Jet 4 and ACE text (compressed or UCS-2), Jet 3 code page text.
#include "jet/RowReading.h"

namespace jet {

std::string_view RowReader::Private::unicodeText(const uint8_t* p, size_t len, size_t room)
{
    // Compressed text that is plain ASCII throughout is its own UTF-8: a view into the file.
    size_t ascii = 2;
    if (len >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        ascii = compressedAsciiEnd(p, 2, len, room);
        if (ascii == len)
            return {reinterpret_cast<const char*>(p + 2), len - 2};
        if (len <= kShortText)
            if (const std::string_view short1 = shortCompressed(p, len, ascii); short1.data())
                return short1;
    }
    char* out = arena.alloc(3 * len + 4);
    size_t k = jet4TextToUtf8(p, len, out, ascii);
    arena.giveBack(3 * len + 4 - k);
    return {out, k};
}

std::string_view RowReader::Private::codePageText(const uint8_t* p, size_t len)
{
    size_t i = 0;
    while (i < len && p[i] < 0x80)
        ++i;
    if (i == len)
        return {reinterpret_cast<const char*>(p), len};
    char* out = arena.alloc(3 * len + 4);
    size_t k = f->charset.toUtf8(p, len, out);
    arena.giveBack(3 * len + 4 - k);
    return {out, k};
}

} // namespace jet
