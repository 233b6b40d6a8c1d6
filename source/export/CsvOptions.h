// SPDX-License-Identifier: MIT
// The choices of CSV for programs (CsvSink.h), apart from the sink, so that a command line can
// hold them without the data-access layer.
#pragma once

#include <cstdint>
#include <string>

namespace ado {

struct CsvOptions {
    // How Binary and OLE values are written: the hex prefix and lowercase hex digits, their bytes as
    // they are (a field quoted where its bytes need it), or left out as a Null is.
    enum class Binary : uint8_t { Hex, Raw, Strip };

    std::string delimiter = ","; // one character, as its UTF-8 bytes
    bool crlf = false;
    bool header = true;
    std::string null; // the text of a Null
    Binary binary = Binary::Hex;
    std::string hexPrefix = "0x"; // before the hex digits of Binary and OLE values
    std::string dateFormat;       // a strftime(3) pattern for dates; empty: "1974-09-21 13:05:00"
};

} // namespace ado
