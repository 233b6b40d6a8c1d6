// SPDX-License-Identifier: MIT
#include "TableView.h"
#include "FieldValue.h"

#include "mdlQuarvel.h"

#include "text/LocaleText.h"

#include "jet/ColumnKinds.h"

#include "controls/DataControl.h"
#include "controls/StatusBar.h"
#include "controls/TreeView.h"

#include "export/sql/QueryRows.h"
#include "export/sql/SavedQueries.h"

#include "platform/Errors.h"
#include "platform/Screen.h"
#include "platform/Services.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <new>

// Supplies the rows behind the grid and the lookups the table commands begin with.
// OpenDataControlRows opens a connection and a recordset and wraps both in an AdoRows, which
// answers position questions from the recordset's cursor and cell texts from a separate row
// reader. The view registers itself as the current one, and lookups that find nothing end in
// NoObject. rsWork is one object for the whole program, so a caller must be done with its rows
// before calling CountRows, which closes it.
ado::Recordset rsWork;
QVariant vntBookmark;

// ---------------------------------------------------------------------------- failures

Failure FailureOf(const std::exception& e)
{
    // The run-time type picks the number, so e must arrive by reference: a copy made as
    // std::exception would fall through to the general case.
    if (const auto* j = dynamic_cast<const jet::Error*>(&e))
        return {j->number, QString::fromUtf8(j->what())};
    if (const auto* p = dynamic_cast<const platform::Error*>(&e))
        return {p->number(), p->description()};
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return {7, QStringLiteral("Out of memory")};
    return {jet::err::Fail, QString::fromUtf8(e.what())};
}

void ReportFailure(const std::exception& e)
{
    const Failure f = FailureOf(e);
    ShowErrorMessage(f.number, f.description);
}

// ---------------------------------------------------------------------------- the data control's rows

AdoRows::AdoRows(std::shared_ptr<ado::Connection> connection, ado::Recordset rs, size_t cacheRows)
    : controls::CachedRecordset(cacheRows), m_connection(std::move(connection)), m_rs(std::move(rs))
{
    if (m_rs.State() == ado::adStateOpen)
        m_shown = m_rs.RecordsFound(&m_complete);
}

void AdoRows::CountAll()
{
    if (m_complete)
        return;
    platform::IScreen& screen = platform::Services::screen();
    screen.setMousePointer(platform::MousePointer::Hourglass);
    try {
        m_rs.RecordCount();
    } catch (...) {
        screen.setMousePointer(platform::MousePointer::Default);
        throw;
    }
    screen.setMousePointer(platform::MousePointer::Default);
    UpdateCount();
}

bool AdoRows::Recount()
{
    if (m_complete)
        return false;
    const int64_t n = m_rs.RecordsFound(&m_complete);
    if (n == m_shown)
        return false;
    m_shown = n;
    return true;
}

// Members are destroyed in reverse order of declaration: the reader first, then the recordset, and
// the connection both were opened on last.
AdoRows::~AdoRows() = default;

QString AdoRows::Damage() const
{
    const auto table = m_rs.table();
    return table ? QString::fromStdString(table->damage()) : QString();
}

QString AdoRows::CountNote() const
{
    const auto table = m_rs.table();
    return table ? QString::fromStdString(table->rowCountNote()) : QString();
}

std::shared_ptr<ado::sql::QueryRows> AdoRows::Query() const
{
    return m_rs.State() == ado::adStateOpen ? std::dynamic_pointer_cast<ado::sql::QueryRows>(m_rs.source()) : nullptr;
}

int AdoRows::FieldCount() const { return int(m_rs.fieldInfo().size()); }

QString AdoRows::FieldName(int field) const
{
    const auto& f = m_rs.fieldInfo();
    return field >= 0 && size_t(field) < f.size() ? QString::fromStdString(f[size_t(field)].name) : QString();
}

bool AdoRows::FieldIsNumeric(int field) const
{
    const auto& f = m_rs.fieldInfo();
    if (field < 0 || size_t(field) >= f.size())
        return false;
    // The first row of the kinds table with the field's type decides; a type not listed there
    // counts as not numeric.
    for (const jet::ColumnKind& k : jet::kColumnKinds)
        if (k.adoType == f[size_t(field)].type)
            return k.number;
    return false;
}

int64_t AdoRows::RecordCount() const { return m_shown; }

int64_t AdoRows::Position() const
{
    // The grid counts from 0: before the first row is -1, after the last the row count.
    if (m_rs.BOF())
        return -1;
    if (m_rs.Eof())
        return RecordCount();
    // Bookmarks count from 1, so bookmark 1 is grid row 0.
    return m_rs.Bookmark() - 1;
}

void AdoRows::SetPosition(int64_t row)
{
    // A row out of range is ignored and the cursor stays put; with 10 rows, 0 to 9 become
    // bookmarks 1 to 10.
    if (row >= 0 && row < RecordCount())
        m_rs.SetBookmark(long(row + 1));
}

bool AdoRows::IsBOF() const { return m_rs.BOF(); }
bool AdoRows::IsEOF() const { return m_rs.Eof(); }

namespace {

// The display text of a value, of which at least maxChars characters are kept: long texts
// and binary values are cut before they are written, a little past the limit, so that the
// caller sees that the value goes on.
QString ValueText(const jet::Value& value, int maxChars)
{
    // A UTF-8 character takes at most 4 bytes. For maxChars 100 the limits are 404 bytes of text
    // and 51 of binary, so a character split by the text cut lies past the 100 wanted.
    const size_t maxTextBytes = size_t(maxChars) * 4 + 4, maxBinaryBytes = size_t(maxChars) / 2 + 1;
    const ado::ValueFormat& format = ado::ValueFormat::system();
    std::string s;
    if (value.kind == jet::Value::Kind::Text && value.bytes.size() > maxTextBytes) {
        jet::Value cut = value;
        cut.bytes = value.bytes.substr(0, maxTextBytes);
        format.append(s, cut);
    } else if (value.kind == jet::Value::Kind::Binary && value.bytes.size() > maxBinaryBytes) {
        jet::Value cut = value;
        cut.bytes = value.bytes.substr(0, maxBinaryBytes);
        format.append(s, cut);
    } else {
        format.append(s, value);
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

QStringList AdoRows::FetchRow(int64_t row)
{
    // The reader is made on the first fetch and kept. FetchValue shares it and m_buffer, so the
    // two must not overlap.
    if (!m_access)
        m_access = m_rs.rowAccess();
    // The row is not checked here: -1 would become 4294967295 in the cast, so callers must pass an
    // existing row.
    m_access->read(uint32_t(row), m_buffer);
    // A cell shows one line.
    QStringList texts;
    texts.reserve(qsizetype(m_buffer.size()));
    for (const jet::Value& value : m_buffer)
        texts.append(ValueText(value, kMaxCellText));
    return texts;
}

QString AdoRows::FetchValue(int64_t row, int field, int maxChars)
{
    if (!m_access)
        m_access = m_rs.rowAccess();
    m_access->read(uint32_t(row), m_buffer);
    if (field < 0 || size_t(field) >= m_buffer.size())
        return QString();
    return ValueText(m_buffer[size_t(field)], maxChars);
}

std::shared_ptr<controls::BoundRecordset> OpenDataControlRows(const controls::DataControl& dat)
{
    try {
        auto connection = std::make_shared<ado::Connection>();
        connection->Open(dat.ConnectionString().toStdString());
        ado::Recordset rs;
        rs.SetActiveConnection(connection.get());
        rs.Open(dat.RecordSource().toStdString(), nullptr, dat.CursorType(), dat.LockType(), dat.CommandType());
        // The recordset was given only a raw pointer to the connection; handing over the
        // shared_ptr keeps that object alive at the same address.
        return std::make_shared<AdoRows>(std::move(connection), std::move(rs));
    } catch (const platform::Error&) {
        // Already in the form callers expect, so it passes before the general handler converts the
        // rest.
        throw;
    } catch (const std::exception& e) {
        const Failure f = FailureOf(e);
        throw platform::Error(f.number, f.description);
    }
}

QVariant CountRows(ado::Connection* connection, const QString& table) { return CountRows(rsWork, connection, table); }

QVariant CountRows(ado::Recordset& rs, ado::Connection* connection, const QString& table)
{
    if (rs.State() == ado::adStateOpen)
        rs.Close();
    rs.SetActiveConnection(connection);
    rs.Open((QStringLiteral("SELECT COUNT(*) FROM [") + table + QStringLiteral("]")).toStdString(), nullptr, -1, -1,
            -1);
    const QVariant count = FieldValue(rs.Fields().Item(0));
    rs.Close();
    return count;
}

// ---------------------------------------------------------------------------- saved queries

SavedQuerySet::SavedQuerySet(std::shared_ptr<ado::Connection> c) : connection(std::move(c))
{
    for (const jet::SavedQuery& q : jet::readQueries(*connection->database(), &damage))
        if (ado::sql::listedQuery(q.hidden, q.kind))
            listed.push_back(q.name);
}

ado::sql::SavedQueries& SavedQuerySet::ready()
{
    if (!saved) {
        auto e = std::make_unique<ado::sql::QueryEngine>(*connection, ado::sql::QueryEngine::TextOrder::Access);
        saved = std::make_unique<ado::sql::SavedQueries>(*connection, *e);
        engine = std::move(e);
    }
    return *saved;
}

// The queries' definitions go before the engine they are defined on.
SavedQuerySet::~SavedQuerySet()
{
    saved.reset();
    engine.reset();
}

// ---------------------------------------------------------------------------- the view

void NoObject()
{
    throw platform::Error(platform::err::ObjectNotSet,
                          QStringLiteral("Object variable or With block variable not set"));
}

namespace {
TableView*& currentView()
{
    static TableView* view = nullptr;
    return view;
}
} // namespace

TableView::TableView(QWidget* window) : m_window(window) { currentView() = this; }

TableView::~TableView()
{
    StopQuery();
    if (currentView() == this)
        currentView() = nullptr;
}

TableView* TableView::current() { return currentView(); }

void TableView::WatchCount(std::function<void(AdoRows&)> step, std::function<void(AdoRows&)> done)
{
    AdoRows* r = rows();
    if (!r)
        return;
    m_counted = dat->Recordset();
    m_countStep = std::move(step);
    m_countDone = std::move(done);
    if (!m_countTimer) {
        m_countTimer = new QTimer(this);
        m_countTimer->setInterval(20);
        connect(m_countTimer, &QTimer::timeout, this, &TableView::countTick);
    }
    m_countTimer->start();
}

void TableView::countTick()
{
    const auto counted = m_counted.lock();
    AdoRows* r = rows();
    if (!counted || !r || counted.get() != r) { // other rows are shown by now
        m_countTimer->stop();
        return;
    }
    try {
        r->UpdateCount(); // the count may have grown by a move as well
        if (m_countStep)
            m_countStep(*r);
        if (!r->CountComplete())
            return;
        m_countTimer->stop();
        m_counted.reset();
        if (auto done = std::move(m_countDone))
            done(*r);
    } catch (const std::exception& e) {
        m_countTimer->stop();
        ReportFailure(e);
    }
}

void TableView::WatchQuery(std::shared_ptr<ado::sql::QueryRows> rows, std::function<void()> started,
                           std::function<void()> cancel)
{
    StopQuery();
    m_query = std::move(rows);
    m_queryStarted = std::move(started);
    if (ssBar && !m_query->ended()) {
        // In the status bar, where the export's progress bar stands while an export runs.
        auto* button = new QPushButton(QStringLiteral("Cancel"), ssBar);
        button->setObjectName(QString::fromLatin1(kCancelQueryName));
        button->setAccessibleName(QStringLiteral("Cancel"));
        button->setAccessibleDescription(QStringLiteral("Stops the query"));
        button->setFont(ssBar->font());
        button->setAutoDefault(false);
        const QRect bar = prgsBar ? prgsBar->geometry() : QRect(0, 0, 0, ssBar->height());
        const int height = std::max(bar.height(), ssBar->height() - 4);
        const int width = button->fontMetrics().horizontalAdvance(button->text()) + 16;
        button->setGeometry(bar.left(), std::max(0, bar.center().y() - height / 2), width, height);
        connect(button, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
            if (cancel)
                cancel();
        });
        button->show();
        button->raise();
        m_cancelQuery = button;
    }
    if (m_query->started()) {
        queryTick();
        return;
    }
    if (!m_queryTimer) {
        m_queryTimer = new QTimer(this);
        m_queryTimer->setInterval(20);
        connect(m_queryTimer, &QTimer::timeout, this, &TableView::queryTick);
    }
    m_queryTimer->start();
}

void TableView::queryTick()
{
    if (!m_query || !m_query->started())
        return;
    if (m_queryTimer)
        m_queryTimer->stop();
    if (auto started = std::move(m_queryStarted))
        started();
}

void TableView::StopQuery()
{
    if (m_queryTimer)
        m_queryTimer->stop();
    m_queryStarted = nullptr;
    if (const auto query = std::exchange(m_query, nullptr))
        query->stop();
    QueryEnded();
}

void TableView::QueryEnded()
{
    // Later: this may run in the button's own click.
    if (QPushButton* button = m_cancelQuery.data()) {
        button->hide();
        button->deleteLater();
        m_cancelQuery = nullptr;
    }
}

// Null covers three cases: no data control, no recordset, or rows of another class. The pointer
// does not keep the rows alive.
AdoRows* TableView::rows() const { return dat ? dynamic_cast<AdoRows*>(dat->Recordset().get()) : nullptr; }

AdoRows& TableView::shownRows() const
{
    AdoRows* r = rows();
    if (!r)
        NoObject();
    return *r;
}

controls::TreeNode& TableView::selectedNode() const
{
    controls::TreeNode* node = tvTreeView ? tvTreeView->SelectedItem() : nullptr;
    if (!node)
        NoObject();
    return *node;
}

void TableView::ApplyCommandState(CommandState state) { emit CommandStateWanted(state); }

controls::DataGrid& MainGrid()
{
    TableView* v = TableView::current();
    if (!v || !v->datGrid)
        NoObject();
    return *v->datGrid;
}

platform::CommonDialog& MainCommonDialog()
{
    TableView* v = TableView::current();
    if (!v || !v->cmnDialog)
        NoObject();
    return *v->cmnDialog;
}
