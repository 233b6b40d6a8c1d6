// SPDX-License-Identifier: MIT
// jetcat's standard output: buffered, every write checked. A failed write throws WriteFailed where
// it happens, so that the output is flushed or reported, never cut short unseen.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace jetcat {

struct WriteFailed {
    int error; // errno
};

class Output {
public:
    explicit Output(FILE* f) : file(f) { buf.reserve(1 << 20); }
    // Text to append; written at the next flush or write.
    std::string& text() { return buf; }
    // Writes text straight through (after what is buffered).
    void write(std::string_view text);
    void flush();
    // Flushes the buffer and the stream.
    void finish();

private:
    FILE* file;
    std::string buf;
};

// The reader of our output has gone: end as the other tools of a pipe do, by the signal and silently.
[[noreturn]] void endByClosedPipe();

} // namespace jetcat
