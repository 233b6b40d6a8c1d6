// SPDX-License-Identifier: MIT
// The choices of CSV for programs (CsvSink.h), apart from the sink, so that a command line can
// hold them without the data-access layer.
#pragma once

#include <string>

namespace ado {

struct CsvOptions {
    char delimiter = ',';
    bool crlf = false;
    bool header = true;
    std::string null;             // the text of a Null
    std::string hexPrefix = "0x"; // before the hex digits of Binary and OLE values
};

} // namespace ado
