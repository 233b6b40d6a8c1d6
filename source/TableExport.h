// SPDX-License-Identifier: MIT
#pragma once
// The export of the shown table to a file (cTable::SaveAsTxt runs it), in a format of
// ExportFormats.h: by default comma-separated text.
//
// The text is written with the same CSV sink as jetcat: the column names, then one line per
// row in the grid's order, CR LF after every line, UTF-8. A field holding a ",", a double quote,
// a CR or a LF is put in double quotes with its inner quotes doubled; every other field is
// written as its value text. Every write and the close are checked; a failure goes to
// ShowErrorMessage and never to the closing message.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

class TableView;
namespace platform {
class Error;
}

// The whole command on the shown table: save dialog, ".txt" rule, overwrite question,
// writing with progress, closing message. Failures are reported through ShowErrorMessage.
//
// The rows are written on a thread of their own while the window goes on painting and answering
// (its commands are disabled meanwhile, the progress bar shows each whole percentage). A Cancel
// button stands beside the bar; it, Esc and closing the window ask "Stop the export?". Stopped, the
// export takes away what it wrote (ExportSink::discard), says so, and a window that was being
// closed closes. The call returns when the export has ended.
void SaveTableAsTxt(TableView& m);

// The object name of the Cancel button shown beside the progress bar while an export runs.
inline constexpr const char* kCancelExportName = "cmdCancelExport";

// The path as the export uses it: the extension of the format whose filter was picked (index in
// ExportFormats(); -1 for none: ".txt") appended when the chosen path holds no "." at all (folder
// names included).
QString ExportPath(const QString& chosen, int picked = -1);

// Whether path names the file given by device and inode, by whatever name (a hard or symbolic link).
bool IsSameFile(const QString& path, uint64_t device, uint64_t inode);

// The error that refuses to write the export over the open database.
[[noreturn]] void RefuseOpenDatabase(const QString& path);

// The classic file error for an errno value met writing path (61 disk full, 70 permission denied,
// 76 path not found, 57 device I/O error...); a read-only file system is named as such.
platform::Error ExportFileError(int e, const QString& path);
// Refuses a file that exists but cannot be written, or whose file system is read-only, before
// anything is written.
void CheckWritable(const QString& path);

// An output file written through one big buffer. Every failure throws platform::Error with the
// number and description of the classic file errors (61 disk full, 70 permission denied,
// 76 path not found, 57 device I/O error...).
class ExportFile {
public:
    ExportFile() = default;
    ~ExportFile(); // closes without checking (the failure path)
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Creates the file, or empties it when it exists. A file that is the one given by device and
    // inode (the open database) is refused and left as it is.
    void create(const QString& path, uint64_t keepDevice = 0, uint64_t keepInode = 0);
    bool isOpen() const { return m_fd >= 0; }
    // The buffer to append text to; write() hands it to the file when it is full.
    std::string& text() { return m_buf; }
    void maybeWrite()
    {
        if (m_buf.size() >= kBlock)
            write();
    }
    void write();
    // Writes what the buffer holds, then the text (small texts are buffered).
    void write(std::string_view text);
    // Writes what is left and closes; both checked.
    void close();
    // Writes what it can and closes, ignoring failures (after another failure).
    void abandon() noexcept;
    // Closes and takes away what was written: the file is removed where path names it itself,
    // else (a link, a device) emptied.
    void discard(const QString& path) noexcept;

    static constexpr size_t kBlock = size_t(1) << 20;

private:
    void writeAll(std::string_view text);
    int m_fd = -1;
    QString m_path;
    std::string m_buf;
};
