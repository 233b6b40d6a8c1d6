// SPDX-License-Identifier: MIT
#include "cPrint.h"

#include "TableView.h"
#include "cTable.h"
#include "mdlQuarvel.h"

#include "text/LocaleText.h"

#include "controls/Toolbar.h"
#include "controls/TreeView.h"

#include "platform/CommonDialog.h"
#include "platform/Errors.h"
#include "platform/FileDialog.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/Screen.h"
#include "platform/Services.h"

#include <QDate>
#include <QFileInfo>

#include <climits>
#include <cmath>
#include <memory>

namespace {

// Ends every cell, the last one of a line included. The column line and the rows both get it from
// appendCell, which keeps their columns aligned.
const QString kSeparator = QStringLiteral(" | ");

// The embeddings, overrides and isolates of the bidirectional algorithm: a value's own would
// reach past its cell and reorder the rest of the line.
bool isBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// One strong right-to-left character, Arabic letter or Arabic digit anywhere in the text is
// enough, even after Latin letters. Empty text gives false.
bool runsRightToLeft(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // Scripts beyond the 16-bit range show their direction only as a whole code point. The low
        // half comes round again by itself, but a lone surrogate has no right-to-left direction
        // and changes nothing.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        const QChar::Direction d = QChar::direction(c);
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN)
            return true;
    }
    return false;
}

} // namespace

int cPrint::CellsToEdge(float cellWidth, float room)
{
    // A few cells more than the edge leaves room for faces whose characters are narrower than
    // the cell they are counted in; what lies past the edge is cut off by the printer.
    constexpr int kSlack = 8;
    if (!(cellWidth > 0) || !(room > 0))
        return room > 0 ? INT_MAX : kSlack;
    const double cells = std::ceil(double(room) / double(cellWidth));
    return cells >= double(INT_MAX - kSlack) ? INT_MAX : int(cells) + kSlack;
}

// Only a reference is kept, so the view must outlive the job.
cPrint::cPrint(TableView& view) : m_view(view) {}
cPrint::~cPrint() = default;

void cPrint::setCopies(int32_t vData) { m_Copies = vData; }
void cPrint::setPageOrientation(int32_t vData) { m_PageOrientation = vData; }
void cPrint::setHeaderText(const QString& vData) { m_HeaderText = vData; }
void cPrint::setMarginLeft(float nMargin) { m_MarginLeft = nMargin; }
void cPrint::setMarginTop(float nMargin) { m_MarginTop = nMargin; }
void cPrint::setMarginRight(float nMargin) { m_MarginRight = nMargin; }
// Counts twice: rows stop at this distance from the page's bottom, and the footer stands at half
// of it.
void cPrint::setMarginBottom(float nMargin) { m_MarginBottom = nMargin; }

// With width 4, "Smith" becomes "Smit | " and "Al" becomes "Al", two blanks and " | ". The text is
// added to what line already holds.
void cPrint::appendCell(QString& line, const QString& value, int width)
{
    // Padded and cut by the cells the text takes in the listing, so that a wide (East Asian)
    // character counts two and a combining mark none: the separators stay in their columns.
    const qsizetype start = line.size();
    int used = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        char32_t c = value[i].unicode();
        const bool pair = value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(value[i], value[i + 1]);
        else if (value[i].isSurrogate())
            c = u' '; // half of a pair would print as a box
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == u'\f' || c == u'\v')
            c = u' ';
        // Dropped before the width is counted, so these characters use up no cell.
        if (isBidiControl(c))
            continue;
        const int n = platform::fonts::cells(c);
        // A wide character is never split: at width 3 the second of two wide ones would need cell
        // 4, so the loop stops at 2 and a blank fills the third. A combining mark adds 0 and still
        // joins a cell that is full.
        if (used + n > width)
            break;
        used += n;
        // c differs from the unit read either because a blank replaced it or because it was joined
        // from a pair; only the first case must print a blank.
        if (c == value[i].unicode() || pair)
            line += QStringView(value).mid(i, pair ? 2 : 1);
        else
            line += QLatin1Char(' ');
        if (pair)
            ++i;
    }
    // Right-to-left text runs from the right within its own cell: isolated, it leaves the
    // cells around it, the separators and the line's left-to-right order as they are.
    if (runsRightToLeft(QStringView(line).mid(start))) {
        // Inserted after the cut and not counted in used, so the marks cost the value no room. The
        // value's own isolates were dropped above, which leaves this pair balanced. The padding
        // follows outside it and stays on the cell's right.
        line.insert(start, QChar(0x2068)); // first strong isolate
        line += QChar(0x2069);             // pop directional isolate
    }
    line += QString(width - used, QLatin1Char(' '));
    line += kSeparator;
}

// Needs m_columnLine and the font set beforehand. It leaves the print position at the first row,
// where PrintText carries on, and does not change blnNewPage.
void cPrint::PrintPageHeader(bool& blnNewPage)
{
    platform::IPrinter& p = platform::Services::printer();
    if (blnNewPage)
        p.NewPage();
    p.setCurrentY(m_MarginTop);
    p.setCurrentX(m_MarginLeft);
    p.setFontBold(true);
    // The selected node is the table's; its parent, the root, shows the database file.
    controls::TreeNode* root = m_view.selectedNode().Parent();
    if (!root)
        NoObject();
    p.Print(QStringLiteral("MDB File - ") + root->Text());
    p.setCurrentX(m_MarginLeft);
    p.Print(m_HeaderText);
    p.setCurrentX(m_MarginLeft);
    p.Line(m_MarginLeft, p.CurrentY(), p.CurrentX() + p.Width(), p.CurrentY());
    p.setCurrentX(m_MarginLeft);
    p.Print(m_columnLine);
    p.setCurrentX(m_MarginLeft);
    p.Line(p.CurrentX(), p.CurrentY(), p.CurrentX() + p.Width(), p.CurrentY());

    // The footer.
    p.setCurrentX(m_MarginLeft);
    // On a page 15840 high with a margin of 1000 the footer starts at 15340, below 14840, the last
    // position where a row may begin.
    p.setCurrentY(p.ScaleHeight() - m_MarginBottom / 2);
    const QDate today = QDate::currentDate();
    p.Print(ado::ValueFormat::system().shortDate(ado::secondsFromCivil(today.year(), today.month(), today.day())));
    const QString strPage = QStringLiteral("Page ") + QString::number(p.Page());
    // Right-aligned by its own width, so "Page 9" and "Page 10" end at the same margin: 12240
    // wide, text 900, margin 720 gives a start at 10620 and an end at 11520.
    p.setCurrentX(p.ScaleWidth() - (p.TextWidth(strPage) + m_MarginRight));
    p.setCurrentY(p.ScaleHeight() - m_MarginBottom / 2);
    p.Print(strPage);

    // Where the page's first row goes.
    p.setCurrentX(m_MarginLeft);
    // Goes back up from the footer to below the three header lines, each taken as high as the
    // header text: 1000 + 3 * 240 = 1720.
    p.setCurrentY(m_MarginTop + 3 * p.TextHeight(m_HeaderText));
}

void cPrint::PrintText()
{
    platform::IScreen& screen = platform::Services::screen();
    platform::IPrinter& p = platform::Services::printer();
    try {
        screen.setMousePointer(platform::MousePointer::Hourglass);
        AdoRows* rows = &m_view.shownRows();
        if (rsWork.State() == ado::adStateOpen)
            rsWork.Close();
        rsWork = rows->Recordset().Clone(-1);

        p.setCopies(int16_t(m_Copies));
        p.setFontName(QStringLiteral("Courier"));
        p.setOrientation(int16_t(m_PageOrientation));
        p.setCurrentX(m_MarginLeft);

        // The column names with their widths, as far as the page shows them: a line is cut at the
        // printable edge, so the columns that start past it are neither read nor laid out, and a
        // table of thousands of columns costs what its first page width does.
        const std::vector<ado::FieldInfo>& fields = rsWork.fieldInfo();
        const int shownCells =
            CellsToEdge(p.TextWidth(QStringLiteral("0000000000")) / 10, p.ScaleWidth() - m_MarginLeft);
        std::vector<int> widths;
        m_columnLine.clear();
        int cellsSoFar = 0;
        for (const ado::FieldInfo& f : fields) {
            if (cellsSoFar >= shownCells)
                break;
            const QString name = QString::fromStdString(f.name);
            widths.push_back(platform::fonts::cells(name));
            appendCell(m_columnLine, name, widths.back());
            cellsSoFar += widths.back() + int(kSeparator.size());
        }
        // The shown columns of each row, read alone.
        const std::unique_ptr<ado::RowAccess> reader = rsWork.rowAccess();
        jet::Value value;

        bool blnNewPage = false;
        PrintPageHeader(blnNewPage);

        const ado::ValueFormat& format = ado::ValueFormat::system();
        std::string text;
        QString line;
        while (!rsWork.Eof()) {
            if (p.CurrentY() > p.ScaleHeight() - m_MarginBottom) {
                blnNewPage = true;
                PrintPageHeader(blnNewPage);
            } else {
                p.setCurrentX(m_MarginLeft);
            }
            const auto row = uint32_t(rsWork.Bookmark() - 1);
            line.clear();
            for (size_t i = 0; i < widths.size(); ++i) {
                reader->read(row, i, value);
                text.clear();
                format.append(text, value);
                appendCell(line, QString::fromUtf8(text.data(), qsizetype(text.size())), widths[i]);
            }
            p.Print(line);
            p.setCurrentX(m_MarginLeft);
            p.Line(p.CurrentX(), p.CurrentY(), p.CurrentX() + p.Width(), p.CurrentY());
            rsWork.MoveNext();
        }

        rsWork.Close();
        p.EndDoc();
        screen.setMousePointer(platform::MousePointer::Default);
    } catch (const std::exception&) {
        // The pages made so far go to the printer; nothing is said.
        try {
            p.EndDoc();
        } catch (const std::exception&) {
        }
        if (rsWork.State() == ado::adStateOpen)
            rsWork.Close();
        screen.setMousePointer(platform::MousePointer::Default);
    }
}

// True means go on printing, at once when the printer needs no file; false means the user named
// none or declined to overwrite.
static bool ChoosePrintFile(TableView& m)
{
    platform::IPrinter& p = platform::Services::printer();
    if (!p.NeedsOutputFile())
        return true;
    QString strFile;
    {
        std::unique_ptr<platform::IFileDialog> dlg = platform::Services::fileDialogs().createSaveDialog();
        dlg->setTitle(QStringLiteral("Print to file"));
        dlg->setFilterPattern(QStringLiteral("*.pdf"));
        dlg->setOwner(m.window());
        dlg->setFilterDescription(QStringLiteral("PDF Documents (*.pdf)"));
        dlg->show();
        strFile = dlg->fileName();
    }
    if (strFile.isEmpty())
        return false;
    // Looks at the file name only, so a dot in a folder does not count: "a.b/list" becomes
    // "a.b/list.pdf", while "list.txt" stays as it is.
    if (!QFileInfo(strFile).fileName().contains(QLatin1Char('.')))
        strFile += QStringLiteral(".pdf");
    // Asked after the extension is added, so the question concerns the name that will really be
    // written.
    if (QFileInfo::exists(strFile)) {
        const platform::MsgResult answer = platform::MsgBox(
            m.window(),
            QStringLiteral("File '") + strFile + QStringLiteral("' already exists.\r\nDo you want to overwrite it ?"),
            platform::MsgButtons::OKCancel, platform::MsgIcon::Question, AppTitle());
        if (answer != platform::MsgResult::OK)
            return false;
    }
    p.setOutputFile(strFile);
    return true;
}

void PrintShownTable(TableView& m)
{
    // Printing ends silently, from the toolbar as from the menu.
    try {
        if (!m.cmnDialog)
            NoObject();
        // With no print queue the printout goes into a file the user names.
        if (!ChoosePrintFile(m))
            return;
        cPrint objPrint(m);
        objPrint.setCopies(int16_t(m.cmnDialog->Copies()));
        objPrint.setPageOrientation(int32_t(m.cmnDialog->Orientation()));
        const AdoRows* rows = m.rows();
        objPrint.setHeaderText((rows && rows->Query() ? QStringLiteral("Query - ") : QStringLiteral("Table - ")) +
                               m.selectedNode().Text());
        objPrint.PrintText();
    } catch (const std::exception&) {
    }
}

void PrintWithPrinterDialog(TableView& m, cTable* objTable)
{
    try {
        if (!m.cmnDialog)
            NoObject();
        // Turns a cancel into an exception, which skips the tool tip and the printing below.
        m.cmnDialog->setCancelError(true);
        m.cmnDialog->setFlags(platform::cdl::PDNoSelection | platform::cdl::PDUseDevModeCopies |
                              platform::cdl::PDDisablePrintToFile);
        m.cmnDialog->ShowPrinter();
        m.tlbrAction->Button(QStringLiteral("ID_PRINT"))
            ->setToolTipText(platform::Services::printer().DeviceName() + QStringLiteral(" (Ctrl-P)"));
        platform::DoEvents();
        // Checked only now, so the tool tip names the chosen printer even when there is no table
        // to print.
        if (!objTable)
            NoObject();
        objTable->PrintTable();
    } catch (const std::exception&) {
    }
}
