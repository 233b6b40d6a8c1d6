// SPDX-License-Identifier: MIT
#include "TableExport.h"

#include "TableView.h"
#include "mdlQuarvel.h"

#include "ExportFormats.h"

#include "data/LostData.h"
#include "export/RowPipeline.h"

#include "controls/TreeView.h"

#include "platform/Errors.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/Services.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The classic file errors for an errno value.
platform::Error fileError(int e)
{
    switch (e) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return platform::Error(platform::err::DiskFull, QStringLiteral("Disk full"));
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return platform::Error(platform::err::PermissionDenied, QStringLiteral("Permission denied"));
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return platform::Error(platform::err::PathNotFound, QStringLiteral("Path not found"));
    case EISDIR: return platform::Error(platform::err::PathFileAccess, QStringLiteral("Path/File access error"));
    case EMFILE:
    case ENFILE: return platform::Error(platform::err::TooManyFiles, QStringLiteral("Too many files"));
    default: return platform::Error(platform::err::DeviceIO, QStringLiteral("Device I/O error"));
    }
}

} // namespace

// ---------------------------------------------------------------------------- the output file

ExportFile::~ExportFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool IsSameFile(const QString& path, uint64_t device, uint64_t inode)
{
    struct stat st;
    return inode != 0 && ::stat(QFile::encodeName(path).constData(), &st) == 0 && uint64_t(st.st_dev) == device &&
        uint64_t(st.st_ino) == inode;
}

void RefuseOpenDatabase(const QString& path)
{
    throw platform::Error(platform::err::PathFileAccess,
                          QStringLiteral("The file '") + path +
                              QStringLiteral("' is the database that is open. Export the table to another file."));
}

void ExportFile::create(const QString& path, uint64_t keepDevice, uint64_t keepInode)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw fileError(errno);
    // The file that was opened, whatever the path names by now: emptied only when it is not the kept one.
    struct stat st;
    if (keepInode != 0 && ::fstat(fd, &st) == 0 && uint64_t(st.st_dev) == keepDevice &&
        uint64_t(st.st_ino) == keepInode) {
        ::close(fd);
        RefuseOpenDatabase(path);
    }
    if (::ftruncate(fd, 0) != 0 && errno != EINVAL) {
        const int e = errno;
        ::close(fd);
        throw fileError(e);
    }
    m_fd = fd;
    m_buf.clear();
    m_buf.reserve(kBlock + (kBlock >> 2));
}

void ExportFile::write()
{
    writeAll(m_buf);
    m_buf.clear();
}

void ExportFile::write(std::string_view text)
{
    if (!m_buf.empty())
        write();
    if (text.size() < kBlock / 4) {
        m_buf.append(text);
        maybeWrite();
        return;
    }
    writeAll(text);
}

void ExportFile::writeAll(std::string_view text)
{
    if (m_fd < 0)
        throw fileError(EBADF);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw fileError(errno);
        }
        if (n == 0)
            throw fileError(ENOSPC);
        p += n;
        left -= size_t(n);
    }
}

void ExportFile::close()
{
    write();
    const int fd = m_fd;
    m_fd = -1;
    // close() reports what a network or delayed-allocation file system could not write.
    if (::close(fd) != 0 && errno != EINTR)
        throw fileError(errno);
}

void ExportFile::abandon() noexcept
{
    if (m_fd < 0)
        return;
    try {
        write();
    } catch (...) {
    }
    ::close(m_fd);
    m_fd = -1;
}

// ---------------------------------------------------------------------------- the command

QString ExportPath(const QString& chosen, int picked)
{
    const std::span<const ExportFormat> formats = ExportFormats();
    const ExportFormat& format = picked >= 0 && size_t(picked) < formats.size() ? formats[picked] : formats.front();
    return chosen.contains(QLatin1Char('.')) ? chosen : chosen + QLatin1String(format.extension);
}

void SaveTableAsTxt(TableView& m)
{
    platform::IScreen& screen = platform::Services::screen();
    std::unique_ptr<ado::TableSink> sink;
    try {
        // 1. The save dialog, fresh for every export.
        QString strFile;
        int picked = -1; // the format of the filter left selected
        {
            std::unique_ptr<platform::IFileDialog> dlg = platform::Services::fileDialogs().createSaveDialog();
            const std::span<const ExportFormat> formats = ExportFormats();
            dlg->setTitle(QStringLiteral("Save as "));
            dlg->setFilterPattern(QString::fromLatin1(formats.front().filterPattern));
            dlg->setOwner(m.window());
            dlg->setFilterDescription(QString::fromLatin1(formats.front().filterDescription));
            for (const ExportFormat& f : formats.subspan(1))
                dlg->addFilter(QString::fromLatin1(f.filterPattern), QString::fromLatin1(f.filterDescription));
            dlg->show();
            strFile = dlg->fileName();
            picked = dlg->filterIndex();
        }
        if (strFile.isEmpty())
            return;

        // 2. A path without any "." gets the extension.
        strFile = ExportPath(strFile, picked);

        // Never over the open database, by whatever name the path gives it: refused before
        // the overwrite question, whose answer could not change it, and before anything is
        // opened for writing.
        uint64_t dbDevice = 0, dbInode = 0;
        if (m.cnnDatabase && m.cnnDatabase->State() == ado::adStateOpen) {
            const std::shared_ptr<jet::Database> db = m.cnnDatabase->database();
            dbDevice = db->device();
            dbInode = db->inode();
        }
        if (IsSameFile(strFile, dbDevice, dbInode))
            RefuseOpenDatabase(strFile);

        // 3. The overwrite question (a format that adds to a file asks about what it would replace).
        const ExportFormat& format = ExportFormatOf(strFile, picked);
        QString question;
        if (format.overwriteQuestion)
            question = format.overwriteQuestion(strFile, m.selectedNode().Text());
        else if (QFileInfo::exists(strFile))
            question = QStringLiteral("File '") + strFile +
                QStringLiteral("' already exists.\r\nDo you want to overwrite it ?");
        if (!question.isEmpty()) {
            const platform::MsgResult answer = platform::MsgBox(m.window(), question, platform::MsgButtons::OKCancel,
                                                                platform::MsgIcon::Question, AppTitle());
            if (answer != platform::MsgResult::OK)
                return;
        }

        // 4.
        platform::DoEvents();
        screen.setMousePointer(platform::MousePointer::Hourglass);

        // 5. The file, in the format its name asks for, and the table's head (the header line).
        sink = format.open(ExportTarget{strFile, dbDevice, dbInode});
        const ado::Recordset& shown = m.shownRows().Recordset();
        sink->begin(ado::tableInfo(shown, m.selectedNode().Text().toStdString()));

        // 6. The row count, for the progress bar.
        const int32_t lngCount = int32_t(CountRows(m.cnnDatabase.get(), m.selectedNode().Text()).toLongLong());

        // 7. The rows through a clone, so the grid's row stays where it is.
        rsWork = shown.Clone(-1);
        m.prgsBar->setVisible(true);
        ado::LostData lost(rsWork); // what a damaged table leaves out, told after the closing message

        // 8. One line per row, formatted by the same sink as jetcat's; the bar moves when its
        //    whole percentage does (the pipeline reports every whole percentage of the rows).
        int shownPercent = -1;
        auto showProgress = [&](uint32_t k) {
            int percent = lngCount > 0 ? int(float(double(int64_t(k) * 100) / double(lngCount))) : 100;
            percent = std::clamp(percent, 0, 100);
            if (percent != shownPercent) {
                shownPercent = percent;
                m.prgsBar->setValue(percent);
                m.prgsBar->repaint();
            }
        };
        ado::writeRows(rsWork, *sink, 0, showProgress);
        const bool incomplete = lost.finish(); // before anything else (the grid's painting) reads

        // 9.
        rsWork.Close();
        sink->finish();
        sink.reset();
        m.prgsBar->setVisible(false);
        screen.setMousePointer(platform::MousePointer::Default);

        // 10.
        platform::MsgBox(m.window(),
                         QStringLiteral("File '") + strFile + QStringLiteral("' has just succesfully created."),
                         platform::MsgButtons::OK, platform::MsgIcon::Information, QStringLiteral("Done"));
        // A file that lacks what could not be read is no success to keep quiet about.
        if (incomplete)
            platform::MsgBox(m.window(),
                             QString::fromStdString(lost.summary()) + QStringLiteral("\r\n") +
                                 QString::fromStdString(lost.damage),
                             platform::MsgButtons::OK, platform::MsgIcon::Warning, AppTitle());
        else if (!lost.countNote.empty()) // fewer rows than the table's definition counts
            platform::MsgBox(m.window(), QString::fromStdString(lost.countNote), platform::MsgButtons::OK,
                             platform::MsgIcon::Warning, AppTitle());
    } catch (const std::exception& e) {
        // What was formatted so far stays in the file, as far as it can be written.
        sink.reset();
        if (rsWork.State() == ado::adStateOpen)
            rsWork.Close();
        m.prgsBar->setVisible(false);
        screen.setMousePointer(platform::MousePointer::Default);
        ReportFailure(e);
    }
}
