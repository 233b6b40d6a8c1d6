// SPDX-License-Identifier: MIT
// Jet 3 code page text to UTF-8 through ICU's converters: the engine's Charset.
#include "jet/Internal.h"

#include <memory>
#include <unicode/ucnv.h>

namespace jet {

namespace {

bool isMultiByteCodePage(int cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

// ICU's name of a Windows code page.
std::string converterName(int codePage) { return "windows-" + std::to_string(codePage); }

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

Converter openConverter(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        c.reset();
    return c;
}

// The converter of this thread for a multi-byte code page: a converter keeps state while it
// converts, so threads do not share one.
UConverter* threadConverter(const std::string& name)
{
    thread_local std::string openName;
    thread_local Converter converter;
    if (!converter || openName != name) {
        converter = openConverter(name);
        openName = name;
    }
    if (converter)
        ucnv_reset(converter.get());
    return converter.get();
}

} // namespace

void Charset::init(int codePage)
{
    if (codePage <= 0)
        codePage = 1252;
    converter = converterName(codePage);
    Converter c = openConverter(converter);
    if (!c) {
        // A code page ICU does not know: read as the header's usual one.
        converter = converterName(1252);
        c = openConverter(converter);
        codePage = 1252;
    }
    single = !isMultiByteCodePage(codePage);
    if (!single)
        return;
    if (c) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    for (int b = 0x80; b < 0x100; ++b) {
        const char in = char(b);
        UChar unit[4];
        int32_t units = 0;
        if (c) {
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(c.get());
            units = ucnv_toUChars(c.get(), unit, 4, &in, 1, &status);
            // A byte the code page leaves unmapped gives an error, or the substitute character.
            if (U_FAILURE(status) || units != 1 || unit[0] == 0x1A || unit[0] == 0xFFFD)
                units = 0;
        }
        // Unmapped in this code page: Latin-1 is the best guess.
        const uint32_t cp = units == 1 ? uint32_t(unit[0]) : uint32_t(b);
        char buf[8];
        char* o = putUtf8(buf, cp);
        const size_t len = size_t(o - buf);
        std::memcpy(table[b - 0x80], buf, len);
        tableLen[b - 0x80] = uint8_t(len);
    }
}

size_t Charset::toUtf8(const uint8_t* p, size_t n, char* out) const
{
    if (!single) {
        std::string s = decode(p, n);
        size_t m = std::min(s.size(), 3 * n + 4);
        std::memcpy(out, s.data(), m);
        return m;
    }
    char* o = out;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = p[i];
        if (b < 0x80) {
            *o++ = char(b);
        } else {
            const char* t = table[b - 0x80];
            unsigned len = tableLen[b - 0x80];
            for (unsigned k = 0; k < len; ++k)
                *o++ = t[k];
        }
    }
    return size_t(o - out);
}

std::string Charset::decode(const uint8_t* p, size_t n) const
{
    if (single) {
        std::string s(3 * n + 4, '\0');
        s.resize(toUtf8(p, n, s.data()));
        return s;
    }
    UConverter* c = threadConverter(converter);
    if (!c || n > size_t(INT32_MAX / 2))
        return std::string(reinterpret_cast<const char*>(p), n);
    // A byte sequence the code page does not map reads as U+FFFD.
    std::u16string units(n + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t k = ucnv_toUChars(c, reinterpret_cast<UChar*>(units.data()), int32_t(units.size()),
                                    reinterpret_cast<const char*>(p), int32_t(n), &status);
    if (U_FAILURE(status))
        return std::string(reinterpret_cast<const char*>(p), n);
    std::string out(3 * size_t(k) + 4, '\0');
    out.resize(ucs2ToUtf8(reinterpret_cast<const uint8_t*>(units.data()), 2 * size_t(k), out.data()));
    return out;
}

} // namespace jet
