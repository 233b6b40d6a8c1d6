// SPDX-License-Identifier: MIT
#pragma once
// cPrint: one print job of the shown table. PrintTable makes one, sets it up and runs PrintText,
// which lays out the pages on the program's printer (platform::Services::printer()): on every
// page a header with the database file and the table, the column line between two rules and a
// footer with the date and the page number; below it one line per row, each cell padded or cut
// to the width of its column's name, with a rule under every row. Everything is bold, in
// "Courier" (or the system's fixed-pitch face where Courier is missing).
//
// The properties can be set, never read; the margins are twips.
#include <QString>

#include <cstdint>

class TableView;
class cTable;

class cPrint {
public:
    // view: the shown table the job prints.
    explicit cPrint(TableView& view);
    ~cPrint();

    void setCopies(int32_t vData);
    void setPageOrientation(int32_t vData);
    void setHeaderText(const QString& vData);
    void setMarginLeft(float nMargin);
    void setMarginTop(float nMargin);
    void setMarginRight(float nMargin);
    void setMarginBottom(float nMargin);

    // Prints the shown table, from a clone of its data control's recordset.
    // A failure ends the document with the pages made so far, silently.
    void PrintText();

    // One data line's cell: the value's text padded with blanks or cut to `width` characters,
    // then " | ". Line breaks and tabs in the value print as blanks, so a row stays one line.
    static void appendCell(QString& line, const QString& value, int width);
    // The cells a data line is built to: those up to the printable edge (room twips from the left
    // margin, cells cellWidth twips wide) and a few more; no bound where the cell is unknown.
    static int CellsToEdge(float cellWidth, float room);

private:
    // Starts a page: a new one first when blnNewPage is true, then the header, the column line
    // and its rules, and the footer with the date and the page number.
    void PrintPageHeader(bool& blnNewPage);

    int32_t m_Copies = 0;
    int32_t m_PageOrientation = 0;
    QString m_HeaderText;
    float m_MarginLeft = 720;
    float m_MarginTop = 1000;
    float m_MarginRight = 720;
    float m_MarginBottom = 1000;

    TableView& m_view;
    // While printing: the column line.
    QString m_columnLine;
};

// cTable::PrintTable on the shown table: a cPrint with the common dialog's copies and
// orientation and the header "Table - " & the selected node's text, then PrintText.
void PrintShownTable(TableView& view);

// File > Print: the printer dialog (cancel reporting on, flags &HC0004), the print button's tool
// tip naming the chosen printer, one yield, then objTable.PrintTable (NoObject without one).
// Cancel and any failure end it silently.
void PrintWithPrinterDialog(TableView& view, cTable* objTable);
