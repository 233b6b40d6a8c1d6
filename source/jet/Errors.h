// SPDX-License-Identifier: MIT
// Error numbers and texts of the Access file engine. Every failure the engine raises is a jet::Error
// carrying one of these HRESULT-style numbers and a UTF-8 description.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace jet {

// Pairs a number with a text in one exception type, so a single catch can read the number or quote
// what() inside a longer message. Builders below make the texts and raise throws the pair. Nothing
// ties a number to a text: Fail goes with several of them, so the call site picks both.
struct Error : std::runtime_error {
    int32_t number;
    Error(int32_t n, const std::string& d) : std::runtime_error(d), number(n) {}
};

namespace err {
// The literal exceeds the int32_t range, so the cast wraps it to a negative number: 0x80004005
// becomes -2147467259.
constexpr int32_t Fail = int32_t(0x80004005);
constexpr int32_t BadPassword = int32_t(0x80040E4D);
constexpr int32_t NoSuchTable = int32_t(0x80040E37);
constexpr int32_t NoCurrentRecord = int32_t(0x800A0BCD);
constexpr int32_t ObjectClosed = int32_t(0x800A0E78);
constexpr int32_t BadArgument = int32_t(0x800A0BB9);
constexpr int32_t OutOfMemory = int32_t(0x8007000E);

// The descriptions, in the words the provider uses.
inline std::string fileNotFound(const std::string& path) { return "Could not find file '" + path + "'."; }
// Database::open picks this text on EACCES or EPERM; other failures to open read as file not
// found.
inline std::string cannotOpen(const std::string& path)
{
    return "The Microsoft Jet database engine cannot open the file '" + path +
        "'. It is already opened exclusively by another user, or you need permission to view its data.";
}
inline std::string unrecognized(const std::string& path) { return "Unrecognized database format '" + path + "'."; }
inline std::string fileChanged(const std::string& path)
{
    return "The database file '" + path + "' was changed while it was open.";
}
// Also raised for a file with a non-zero Office encryption header, whatever password was given.
inline std::string badPassword() { return "Not a valid password."; }
inline std::string noSuchTable(const std::string& name)
{
    return "The Microsoft Jet database engine cannot find the input table or query '" + name +
        "'.  Make sure it exists and that its name is spelled correctly.";
}
inline std::string noCurrentRecord()
{
    return "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
           "record.";
}
inline std::string objectClosed() { return "Operation is not allowed when the object is closed."; }
inline std::string badArgument()
{
    return "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.";
}

inline std::string unknownCodePage(int codePage)
{
    return "Unknown code page " + std::to_string(codePage) +
        ": the code pages are 874, 932, 936, 949, 950 and 1250 to 1258.";
}

// Being noreturn, it lets callers use a pointer right after their null check. Raw handles must be
// closed before the call.
[[noreturn]] inline void raise(int32_t n, const std::string& d) { throw Error(n, d); }

} // namespace err
} // namespace jet
