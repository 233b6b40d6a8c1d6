// SPDX-License-Identifier: MIT
#pragma once
// The formats File > Export can write, one row each: the name, the file extension, the save
// dialog's filter and the sink that writes a table in that format. The first row is the default:
// its filter comes first in the dialog, and a chosen path that names no other row's extension is
// written in it. Adding a format is adding a row in ExportFormats.cpp.
#include "export/TableSink.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

// Where the export goes: the path, and the file (device and inode of the open database) that must
// never be written, by whatever name the path gives it.
struct ExportTarget {
    QString path;
    uint64_t keepDevice = 0, keepInode = 0;
};

// The sink of a format: writes the table into the output it made. discard() is what a stopped export
// does instead of finish(): it takes away what was written so far (ExportFormat::open says how).
class ExportSink : public ado::TableSink {
public:
    virtual void discard() noexcept = 0;
};

struct ExportFormat {
    const char* name;              // "Text"
    const char* extension;         // ".txt"
    const char* filterPattern;     // "*.txt"
    const char* filterDescription; // "Text Documents (*.txt)"
    // Creates the output at target.path (or empties it) and returns the sink that writes the table
    // there. finish() completes and closes the output, every write checked; a sink destroyed before
    // finish() leaves what was written so far, as far as it can, and reports nothing; discard()
    // leaves no part of the table: the text file is removed, an SQLite file left as it was before.
    // Failures throw platform::Error with the classic file error numbers.
    std::unique_ptr<ExportSink> (*open)(const ExportTarget& target);
    // The question to ask before the table is written to path, empty when nothing would be replaced;
    // null for a format that replaces the whole file (the export asks about the file then). A format
    // with a question adds the table to a file that exists.
    QString (*overwriteQuestion)(const QString& path, const QString& table) = nullptr;
};

std::span<const ExportFormat> ExportFormats();

// The format a chosen path is written in: the row whose extension ends it (case-insensitive), else
// the row of the filter the user picked (its index in ExportFormats(); -1 for none), else the first.
const ExportFormat& ExportFormatOf(const QString& path, int picked = -1);
