#include "cTable.h"

#include "TableExport.h"
#include "cPrint.h"
#include "frmMenu.h"
#include "mdlQuarvel.h"

#include "controls/DataControl.h"
#include "controls/DataGrid.h"
#include "controls/StatusBar.h"

#include "platform/errors.h"
#include "platform/messagebox.h"

#include <new>

ado::Recordset rsWork;
QVariant vntBookmark;

// ---------------------------------------------------------------------------- failures

Failure FailureOf(const std::exception& e)
{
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
}

AdoRows::~AdoRows() = default;

QString AdoRows::Damage() const
{
    const auto table = m_rs.table();
    return table ? QString::fromStdString(table->damage()) : QString();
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
    switch (f[size_t(field)].type) {
    case ado::type::SmallInt: case ado::type::Integer: case ado::type::Single: case ado::type::Double:
    case ado::type::Currency: case ado::type::UnsignedTinyInt: case ado::type::BigInt: case ado::type::Numeric:
        return true;
    default:
        return false;
    }
}

int64_t AdoRows::RecordCount() const { return m_rs.RecordCount(); }

int64_t AdoRows::Position() const
{
    // The grid counts from 0: before the first row is -1, after the last the row count.
    if (m_rs.BOF())
        return -1;
    if (m_rs.Eof())
        return RecordCount();
    return m_rs.Bookmark() - 1;
}

void AdoRows::SetPosition(int64_t row)
{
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
    if (!m_access)
        m_access = m_rs.rowAccess();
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
        return std::make_shared<AdoRows>(std::move(connection), std::move(rs));
    } catch (const platform::Error&) {
        throw;
    } catch (const std::exception& e) {
        const Failure f = FailureOf(e);
        throw platform::Error(f.number, f.description);
    }
}

QVariant CountRows(ado::Connection* connection, const QString& table)
{
    if (rsWork.State() == ado::adStateOpen)
        rsWork.Close();
    rsWork.SetActiveConnection(connection);
    rsWork.Open((QStringLiteral("SELECT COUNT(*) FROM [") + table + QStringLiteral("]")).toStdString(), nullptr, -1,
                -1, -1);
    const QVariant count = rsWork.Fields().Item(0).Value();
    rsWork.Close();
    return count;
}

// ---------------------------------------------------------------------------- cTable

namespace {

frmMenu& mainWindow()
{
    if (frmMenu* m = frmMenu::instance())
        return *m;
    throw platform::Error(91, QStringLiteral("Object variable or With block variable not set"));
}

// The rows the data control shows, when they are a table's.
AdoRows* shownRows(frmMenu& m)
{
    return dynamic_cast<AdoRows*>(m.dat->Recordset().get());
}

} // namespace

cTable::cTable() = default;

cTable::~cTable() = default;

void cTable::setTableName(const QString& vData) { m_TableName = vData; }

void cTable::DisplayData()
{
    try {
        frmMenu& m = mainWindow();
        m.dat->setRecordSource(QStringLiteral("[") + m_TableName + QStringLiteral("]"));
        m.dat->Refresh();

        m.datGrid->ClearFields();
        m.datGrid->ReBind();
        m.ssBar->Panel(2)->setText(QStringLiteral("Fields: ") + QString::number(m.datGrid->ColumnsCount()));

        m.ssBar->Panel(3)->setText(QStringLiteral("Records: ") + CountRows(m.cnnDatabase.get(), m_TableName).toString());

        // A table with damaged pages shows the rows that could be read; say what was lost.
        if (AdoRows* rows = shownRows(m)) {
            const QString damage = rows->Damage();
            if (!damage.isEmpty())
                ShowErrorMessage(jet::err::Fail, damage);
        }
    } catch (const std::exception& e) {
        if (rsWork.State() == ado::adStateOpen)
            rsWork.Close();
        ReportFailure(e);
    }
}

void cTable::MoveFirst()
{
    try {
        frmMenu& m = mainWindow();
        AdoRows* rows = shownRows(m);
        // Nothing to move to before a table is shown, nor in a table without rows.
        if (!rows || rows->RecordCount() == 0)
            return;
        rows->Recordset().MoveFirst();
        rows->NotifyMoved();
        m.ApplyCommandState(frmMenu::CommandState::AtFirstRecord);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void cTable::MoveLast()
{
    try {
        frmMenu& m = mainWindow();
        AdoRows* rows = shownRows(m);
        if (!rows || rows->RecordCount() == 0)
            return;
        rows->Recordset().MoveLast();
        rows->NotifyMoved();
        m.ApplyCommandState(frmMenu::CommandState::AtLastRecord);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void cTable::GoToRecord(int32_t lngMove)
{
    frmMenu& m = mainWindow();
    AdoRows* rows = shownRows(m);
    if (!rows)
        throw platform::Error(91, QStringLiteral("Object variable or With block variable not set"));
    ado::Recordset& rs = rows->Recordset();
    vntBookmark = QVariant::fromValue(qlonglong(rs.Bookmark()));
    rs.MoveFirst();
    rs.Move(int64_t(lngMove) - 1);
    if (rs.BOF() || rs.Eof()) {
        platform::MsgBox(&m, QStringLiteral("Can not go to specified record"), platform::MsgButtons::OK,
                         platform::MsgIcon::Warning, AppTitle());
        rs.SetBookmark(long(vntBookmark.toLongLong()));
        rows->NotifyMoved();
        return;
    }
    rows->NotifyMoved();
    m.ApplyCommandState(frmMenu::CommandState::RowReached);
}

// The export and the printing live in their own units.
void cTable::SaveAsTxt()
{
    if (frmMenu* m = frmMenu::instance())
        SaveTableAsTxt(*m);
}

void cTable::PrintTable()
{
    if (frmMenu* m = frmMenu::instance())
        PrintShownTable(*m);
}
