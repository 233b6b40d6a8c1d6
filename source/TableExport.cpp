// SPDX-License-Identifier: MIT
#include "TableExport.h"

#include "TableView.h"
#include "mdlQuarvel.h"

#include "ExportFormats.h"

#include "data/LostData.h"
#include "export/RowPipeline.h"
#include "export/sql/QueryRows.h"

#include "controls/StatusBar.h"
#include "controls/TreeView.h"

#include "platform/Errors.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/Services.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

platform::Error ExportFileError(int e, const QString& path)
{
    switch (e) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return platform::Error(platform::err::DiskFull, QStringLiteral("Disk full"));
    case EROFS:
        return platform::Error(platform::err::PermissionDenied,
                               QStringLiteral("The file system of '") + path + QStringLiteral("' is read-only."));
    case EACCES:
    case EPERM:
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

void CheckWritable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::access(name.constData(), F_OK) == 0) {
        if (::access(name.constData(), W_OK) == 0)
            return;
        if (errno == EROFS)
            throw ExportFileError(EROFS, path);
        if (errno == EACCES || errno == EPERM)
            throw platform::Error(platform::err::PermissionDenied,
                                  QStringLiteral("The file '") + path + QStringLiteral("' cannot be written."));
        return;
    }
    // A new file: its folder's file system.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK) != 0 && errno == EROFS)
        throw ExportFileError(EROFS, path);
}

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
        throw ExportFileError(errno, path);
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
        throw ExportFileError(e, path);
    }
    m_fd = fd;
    m_path = path;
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
        throw ExportFileError(EBADF, m_path);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ExportFileError(errno, m_path);
        }
        if (n == 0)
            throw ExportFileError(ENOSPC, m_path);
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
        throw ExportFileError(errno, m_path);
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

void ExportFile::discard(const QString& path) noexcept
{
    if (m_fd < 0)
        return;
    m_buf.clear();
    struct stat written, named;
    if (::fstat(m_fd, &written) == 0 && S_ISREG(written.st_mode)) {
        const QByteArray name = QFile::encodeName(path);
        const bool itself =
            ::lstat(name.constData(), &named) == 0 && named.st_dev == written.st_dev && named.st_ino == written.st_ino;
        if (!itself || ::unlink(name.constData()) != 0) {
            [[maybe_unused]] const int emptied = ::ftruncate(m_fd, 0);
        }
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

namespace {

// Thrown on the export's thread where the user stopped the export.
struct Stopped {};

// What the window and the export's thread share while the rows are written. The thread moves
// through checkpoints; at each it waits while the window asks whether to stop and until the window
// has shown the last percentage posted, so the bar shows every step and a stop is seen within one.
class ExportRun : public QObject {
public:
    ExportRun(QWidget* window, QProgressBar* bar) : m_window(window), m_bar(bar) {}

    // ---- on the export's thread
    void checkpoint()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_stop || (!m_asking && m_shown >= m_posted); });
        if (m_stop)
            throw Stopped{};
    }
    // A new whole percentage for the bar.
    void progress(int percent)
    {
        checkpoint();
        {
            std::lock_guard lock(m_mutex);
            ++m_posted;
        }
        QMetaObject::invokeMethod(
            this,
            [this, percent] {
                if (m_bar)
                    m_bar->setValue(percent);
                {
                    std::lock_guard lock(m_mutex);
                    ++m_shown;
                }
                m_wake.notify_all();
            },
            Qt::QueuedConnection);
    }
    // The last thing the thread does.
    void ended(QEventLoop* loop)
    {
        QMetaObject::invokeMethod(
            this,
            [this, loop] {
                m_ended = true;
                loop->quit();
            },
            Qt::QueuedConnection);
    }

    // ---- on the window's thread
    bool hasEnded() const { return m_ended; }
    bool stopped() const { return m_stopAnswered; }
    bool closeAfter() const { return m_closeAfter; }
    // Esc, the Cancel button or closing the window: asks, and the thread waits meanwhile.
    void askToStop(bool closing)
    {
        if (m_ended || m_stopAnswered || m_questionOpen)
            return;
        m_questionOpen = true;
        {
            std::lock_guard lock(m_mutex);
            m_asking = true;
        }
        const platform::MsgResult answer =
            platform::MsgBox(m_window, QStringLiteral("Stop the export?"), platform::MsgButtons::YesNo,
                             platform::MsgIcon::Question, AppTitle());
        m_questionOpen = false;
        const bool stop = answer == platform::MsgResult::Yes;
        {
            std::lock_guard lock(m_mutex);
            m_asking = false;
            m_stop = stop;
        }
        m_wake.notify_all();
        if (stop) {
            m_stopAnswered = true;
            m_closeAfter = closing;
        }
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QProgressBar> m_bar;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    uint64_t m_posted = 0, m_shown = 0;
    bool m_asking = false, m_stop = false;
    // The window's own.
    bool m_ended = false, m_questionOpen = false, m_stopAnswered = false, m_closeAfter = false;
};

// While an export runs: the window's commands, tree, grid and go-to box disabled (what was enabled
// is enabled again after), the Cancel button beside the progress bar, and Esc and closing the window
// turned into the question.
class ExportGuard : public QObject {
public:
    ExportGuard(TableView& m, ExportRun& run) : m_run(run), m_window(m.window())
    {
        m_focus = QApplication::focusWidget();
        QWidget* keep = m.ssBar; // the status bar holds the bar and the Cancel button
        const auto hold = [&](QWidget* w) {
            if (w && w->isEnabled() && w != keep) {
                w->setEnabled(false);
                m_widgets.emplace_back(w);
            }
        };
        if (auto* main = qobject_cast<QMainWindow*>(m_window)) {
            hold(main->menuBar());
            if (QWidget* central = main->centralWidget())
                for (QObject* o : central->children())
                    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
                        hold(w);
            // The menu items' shortcuts answer even under a disabled menu bar.
            holdActions(main->menuBar()->actions());
        }

        if (m.ssBar && m.prgsBar) {
            auto* button = new QPushButton(QStringLiteral("Cancel"), m.ssBar);
            button->setObjectName(QString::fromLatin1(kCancelExportName));
            button->setAccessibleName(QStringLiteral("Cancel"));
            button->setAccessibleDescription(QStringLiteral("Stops the export"));
            button->setFont(m.ssBar->font());
            button->setFocusPolicy(Qt::StrongFocus);
            button->setAutoDefault(false);
            // Beside the bar, as high as the status bar allows.
            const QRect bar = m.prgsBar->geometry();
            const int height = std::max(bar.height(), m.ssBar->height() - 4);
            const int width = button->fontMetrics().horizontalAdvance(button->text()) + 16;
            button->setGeometry(bar.right() + 4, std::max(0, bar.center().y() - height / 2), width, height);
            connect(button, &QPushButton::clicked, this, [this] { m_run.askToStop(false); });
            button->show();
            button->raise();
            // The one control that answers meanwhile has the focus (a screen reader names it).
            if (m_window && m_window->isActiveWindow())
                button->setFocus(Qt::OtherFocusReason);
            m_cancel = button;
        }
        qApp->installEventFilter(this);
    }
    ~ExportGuard() override
    {
        qApp->removeEventFilter(this);
        delete m_cancel.data();
        for (const QPointer<QWidget>& w : m_widgets)
            if (w)
                w->setEnabled(true);
        for (const QPointer<QAction>& a : m_actions)
            if (a)
                a->setEnabled(true);
        if (m_focus && m_focus->isEnabled())
            m_focus->setFocus(Qt::OtherFocusReason);
    }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void holdActions(const QList<QAction*>& actions)
    {
        for (QAction* a : actions) {
            if (QMenu* menu = a->menu())
                holdActions(menu->actions());
            if (a->isEnabled() && !a->isSeparator()) {
                a->setEnabled(false);
                m_actions.emplace_back(a);
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!m_window)
            return false;
        if (e->type() == QEvent::Close && watched == m_window) {
            e->ignore();
            m_run.askToStop(true);
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            auto* w = qobject_cast<QWidget*>(watched);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && w && w->window() == m_window) {
                m_run.askToStop(false);
                return true;
            }
        }
        return false;
    }

private:
    ExportRun& m_run;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    QPointer<QPushButton> m_cancel;
    std::vector<QPointer<QWidget>> m_widgets;
    std::vector<QPointer<QAction>> m_actions;
};

// The closing message: a new file, or a table added to (or replaced in) a file that was there.
QString DoneText(const QString& path, const QString& table, bool addedToFile, bool replaced)
{
    if (!addedToFile)
        return QStringLiteral("File '") + path + QStringLiteral("' has just succesfully created.");
    return QStringLiteral("Table '") + table +
        (replaced ? QStringLiteral("' has been replaced in '") : QStringLiteral("' has been added to '")) + path +
        QStringLiteral("'.");
}

} // namespace

void SaveTableAsTxt(TableView& m)
{
    platform::IScreen& screen = platform::Services::screen();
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
        const QString tableName = m.selectedNode().Text();
        const bool addsToFile = format.overwriteQuestion != nullptr;
        const bool existed = QFileInfo::exists(strFile);
        QString question;
        if (addsToFile)
            question = format.overwriteQuestion(strFile, tableName);
        else if (existed)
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

        // The rows through a clone, so the grid's row stays where it is; the clone, the count and
        // the sink are the export thread's own.
        ado::Recordset rows = m.shownRows().Recordset().Clone(-1);
        // A query's rows: counted when its last row is there. Its own Cancel stops the export too.
        const std::shared_ptr<ado::sql::QueryRows> query = m.shownRows().Query();
        bool queryStopped = false;
        ado::Connection* connection = m.cnnDatabase.get();
        const ExportTarget target{strFile, dbDevice, dbInode};

        QEventLoop loop;
        ExportRun run(m.window(), m.prgsBar);
        std::exception_ptr failure;
        bool incomplete = false;
        std::string lostSummary, lostDamage, countNote;
        m.prgsBar->setValue(0);
        m.prgsBar->setVisible(true);
        {
            ExportGuard guard(m, run);
            std::thread worker([&] {
                std::unique_ptr<ExportSink> sink;
                try {
                    // 5. The file, in the format its name asks for, and the table's head (the header line).
                    sink = format.open(target);
                    sink->begin(ado::tableInfo(rows, tableName.toStdString()));

                    // 6. The row count, for the progress bar.
                    ado::Recordset counting;
                    const int32_t lngCount = query ? int32_t(std::min<long>(rows.RecordCount(), INT32_MAX))
                                                   : int32_t(CountRows(counting, connection, tableName).toLongLong());

                    // 7., 8. One line per row, formatted by the same sink as jetcat's; the bar moves
                    //    when its whole percentage does (the pipeline reports every whole percentage).
                    ado::LostData lost(rows); // what a damaged table leaves out, told after the closing message
                    int shownPercent = -1;
                    auto showProgress = [&](uint32_t k) {
                        int percent = lngCount > 0 ? int(float(double(int64_t(k) * 100) / double(lngCount))) : 100;
                        percent = std::clamp(percent, 0, 100);
                        if (percent != shownPercent) {
                            shownPercent = percent;
                            run.progress(percent);
                        } else {
                            run.checkpoint();
                        }
                    };
                    ado::writeRows(rows, *sink, 0, showProgress);
                    // A query that was stopped, or failed, after its first rows gave only those.
                    if (query && query->stopped()) {
                        queryStopped = true;
                        throw Stopped{};
                    }
                    if (query)
                        if (const std::exception_ptr failed = query->failure())
                            std::rethrow_exception(failed);
                    if (lost.finish()) {
                        incomplete = true;
                        lostSummary = lost.summary();
                        lostDamage = lost.damage;
                    }
                    countNote = lost.countNote;

                    // 9. The last chance to stop, before the output is complete.
                    run.checkpoint();
                    rows.Close();
                    sink->finish();
                    sink.reset();
                } catch (const Stopped&) {
                    if (sink)
                        sink->discard();
                    sink.reset();
                } catch (const std::exception&) {
                    // What was formatted so far stays in the file, as far as it can be written.
                    failure = std::current_exception();
                    sink.reset();
                } catch (...) {
                    failure = std::make_exception_ptr(
                        platform::Error(platform::err::Fail, QStringLiteral("The export failed.")));
                    sink.reset();
                }
                run.ended(&loop);
            });
            while (!run.hasEnded())
                loop.exec();
            worker.join();
        }
        if (rows.State() == ado::adStateOpen)
            rows.Close();
        m.prgsBar->setVisible(false);
        screen.setMousePointer(platform::MousePointer::Default);

        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                ReportFailure(e);
            }
        } else if (run.stopped() || queryStopped) {
            // Stopped: what was written is gone.
            platform::MsgBox(m.window(),
                             addsToFile && existed
                                 ? QStringLiteral("The export was stopped. The file '") + strFile +
                                     QStringLiteral("' was left as it was.")
                                 : QStringLiteral("The export was stopped. The partly written file '") + strFile +
                                     QStringLiteral("' was removed."),
                             platform::MsgButtons::OK, platform::MsgIcon::Information, AppTitle());
        } else {
            // 10.
            platform::MsgBox(m.window(), DoneText(strFile, tableName, addsToFile && existed, !question.isEmpty()),
                             platform::MsgButtons::OK, platform::MsgIcon::Information, QStringLiteral("Done"));
            // A file that lacks what could not be read is no success to keep quiet about.
            if (incomplete)
                platform::MsgBox(m.window(),
                                 QString::fromStdString(lostSummary) + QStringLiteral("\r\n") +
                                     QString::fromStdString(lostDamage),
                                 platform::MsgButtons::OK, platform::MsgIcon::Warning, AppTitle());
            else if (!countNote.empty()) // fewer rows than the table's definition counts
                platform::MsgBox(m.window(), QString::fromStdString(countNote), platform::MsgButtons::OK,
                                 platform::MsgIcon::Warning, AppTitle());
        }
        // Closing the window asked to stop the export; now it closes.
        if (run.closeAfter() && m.window())
            QMetaObject::invokeMethod(m.window(), &QWidget::close, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        m.prgsBar->setVisible(false);
        screen.setMousePointer(platform::MousePointer::Default);
        ReportFailure(e);
    }
}
