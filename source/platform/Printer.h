// SPDX-License-Identifier: MIT
#pragma once
// The printer object. Coordinates are twips (1/1440 inch) within the printable area, x to the
// right and y downwards from its top left corner. The document begins with the first output
// and ends with EndDoc(); pages are numbered from 1. Copies, orientation and the device are
// taken when the document begins.
#include <QString>
#include <cstdint>
#include <memory>

class QPrinter;

namespace platform {

class IPrinter {
public:
    virtual ~IPrinter() = default;

    // The device printing goes to: a printer's name, or the PDF file when no printer exists.
    virtual QString DeviceName() const = 0;

    virtual int16_t Copies() const = 0;
    virtual void setCopies(int16_t copies) = 0;
    virtual int16_t Orientation() const = 0; // 1 portrait, 2 landscape
    virtual void setOrientation(int16_t orientation) = 0;

    virtual QString FontName() const = 0;
    virtual void setFontName(const QString& face) = 0;
    virtual bool FontBold() const = 0;
    virtual void setFontBold(bool bold) = 0;
    virtual double FontSize() const = 0; // points
    virtual void setFontSize(double points) = 0;

    virtual float CurrentX() const = 0;
    virtual void setCurrentX(float x) = 0;
    virtual float CurrentY() const = 0;
    virtual void setCurrentY(float y) = 0;

    // Prints the text with its top left at the current position, then moves to the start of
    // the next line: x to 0, y down by the text's height. Text past the right edge is cut off.
    virtual void Print(const QString& text) = 0;
    // A straight line in the current drawing colour and width; what lies outside is cut off.
    virtual void Line(float x1, float y1, float x2, float y2) = 0;
    // The following output goes to a new page; Page() grows by 1.
    virtual void NewPage() = 0;
    // Ends the document and hands it over (copies as set). The next output starts a new one.
    virtual void EndDoc() = 0;
    // Current page number, from 1.
    virtual int Page() const = 0;

    // Width and height of a text in the current font, in twips (height: one line per "\n").
    virtual float TextWidth(const QString& text) const = 0;
    virtual float TextHeight(const QString& text) const = 0;

    virtual float Width() const = 0;       // the paper's full width (twips)
    virtual float Height() const = 0;      // the paper's full height (twips)
    virtual float ScaleWidth() const = 0;  // the printable area's width (twips)
    virtual float ScaleHeight() const = 0; // the printable area's height (twips)

    // The printer chosen in the printer dialog (empty: the default device).
    virtual void setDevice(const QString& deviceName) = 0;

    // With no print queue the document goes into a file, which the user names for each
    // document: true until a file has been named for the next one. Never true with a queue.
    virtual bool NeedsOutputFile() const = 0;
    // The file the next document goes to, where there is no print queue.
    virtual void setOutputFile(const QString& path) = 0;
};

// On QPrinter and QPainter. With no printer on the system (or setPdfOutput() called) the
// output goes to a PDF file. The file named by setPdfOutput() or setOutputFile() takes the
// next document; after it, NeedsOutputFile() asks for a file again.
class QtPrinter : public IPrinter {
public:
    QtPrinter();
    ~QtPrinter() override;

    // The system's default printer name, empty when there is none.
    static QString defaultPrinterName();
    // The file name the save dialog proposes for PDF output: in the documents folder, or the
    // home folder, "<application name>.pdf".
    static QString defaultPdfPath();

    // Sends the output to this PDF file from the next document on.
    void setPdfOutput(const QString& path);
    QString pdfOutput() const;
    bool printsToPdf() const;

    // The underlying QPrinter, e.g. for the printer dialog. Changes apply from the next document.
    QPrinter& qprinter();

    QString DeviceName() const override;
    int16_t Copies() const override;
    void setCopies(int16_t copies) override;
    int16_t Orientation() const override;
    void setOrientation(int16_t orientation) override;
    QString FontName() const override;
    void setFontName(const QString& face) override;
    bool FontBold() const override;
    void setFontBold(bool bold) override;
    double FontSize() const override;
    void setFontSize(double points) override;
    float CurrentX() const override;
    void setCurrentX(float x) override;
    float CurrentY() const override;
    void setCurrentY(float y) override;
    void Print(const QString& text) override;
    void Line(float x1, float y1, float x2, float y2) override;
    void NewPage() override;
    void EndDoc() override;
    int Page() const override;
    float TextWidth(const QString& text) const override;
    float TextHeight(const QString& text) const override;
    float Width() const override;
    float Height() const override;
    float ScaleWidth() const override;
    float ScaleHeight() const override;
    void setDevice(const QString& deviceName) override;
    bool NeedsOutputFile() const override;
    void setOutputFile(const QString& path) override;

    // The face actually used for a requested one ("Courier" falls back to the system's
    // fixed-pitch face when not installed).
    static QString resolveFace(const QString& face);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
