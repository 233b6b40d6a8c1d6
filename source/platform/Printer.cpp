// SPDX-License-Identifier: MIT
#include "platform/Printer.h"
#include "platform/App.h"
#include "platform/CommonDialog.h"
#include "platform/Errors.h"
#include "platform/Fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QDataStream>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>

#include <cmath>

#include <vector>

namespace platform {

struct QtPrinter::Impl {
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
    bool active = false;
    bool pdf = false;
    QString pdfPath;
    bool pdfNamed = false; // pdfPath was named for the next document
    QString device;        // the printer's name when not printing to PDF
    int16_t copies = 1;
    int16_t orientation = cdl::Portrait;
    QString fontName;
    bool bold = false;
    double size = 10.0;
    float x = 0, y = 0;
    int page = 1;

    // Copies that the device does not make itself (a PDF file): while the first copy is drawn,
    // its output goes on a tape as well, in a temporary file, and at the end of the document the
    // tape is drawn again for each further copy, so the copies come collated.
    enum TapeOp : quint8 { TapeFont, TapeText, TapeLine, TapePage };
    std::unique_ptr<QTemporaryFile> tape;
    QDataStream tapeOut;
    std::vector<QFont> tapeFonts; // the fonts used, by their number on the tape
    int tapeFont = -1;            // the tape's current font

    // The spooler makes the copies of a printer that can; for PDF output the program does.
    bool deviceMakesCopies() const
    {
        return !pdf && printer.outputFormat() == QPrinter::NativeFormat && printer.supportsMultipleCopies();
    }

    // A piece of a line, left to right or, for a right-to-left cell, right to left.
    void drawPiece(const QPointF& at, const QString& text, bool rtl)
    {
        if (rtl)
            painter.setLayoutDirection(Qt::RightToLeft);
        painter.drawText(at, text);
        if (rtl)
            painter.setLayoutDirection(Qt::LeftToRight);
    }

    void tapeText(const QFont& f, const QPointF& at, const QString& text, bool rtl)
    {
        if (!tape)
            return;
        if (tapeFont < 0 || !(tapeFonts[size_t(tapeFont)] == f)) {
            tapeFont = -1;
            for (size_t i = 0; i < tapeFonts.size() && tapeFont < 0; ++i)
                if (tapeFonts[i] == f)
                    tapeFont = int(i);
            if (tapeFont < 0) {
                tapeFonts.push_back(f);
                tapeFont = int(tapeFonts.size() - 1);
            }
            tapeOut << quint8(TapeFont) << qint32(tapeFont);
        }
        tapeOut << quint8(TapeText) << at << text << rtl;
    }

    // Draws the tape's pages again, once for each copy after the first.
    void printCopies()
    {
        if (!tape)
            return;
        std::unique_ptr<QTemporaryFile> t = std::move(tape);
        for (int copy = 2; copy <= copies; ++copy) {
            if (!printer.newPage())
                throw Error(err::PrinterError, QStringLiteral("Printer error"));
            clipToPage();
            if (!t->seek(0))
                throw Error(err::PrinterError, QStringLiteral("Printer error"));
            QDataStream in(t.get());
            while (!in.atEnd()) {
                quint8 op = 0;
                in >> op;
                if (op == TapeFont) {
                    qint32 i = 0;
                    in >> i;
                    if (i >= 0 && size_t(i) < tapeFonts.size())
                        painter.setFont(tapeFonts[size_t(i)]);
                } else if (op == TapeText) {
                    QPointF at;
                    QString text;
                    bool rtl = false;
                    in >> at >> text >> rtl;
                    drawPiece(at, text, rtl);
                } else if (op == TapeLine) {
                    QPointF a, b;
                    in >> a >> b;
                    painter.drawLine(a, b);
                } else if (op == TapePage) {
                    if (!printer.newPage())
                        throw Error(err::PrinterError, QStringLiteral("Printer error"));
                    clipToPage();
                }
                if (in.status() != QDataStream::Ok)
                    throw Error(err::PrinterError, QStringLiteral("Printer error: the copies could not be read back."));
            }
        }
    }

    double res() const { return printer.resolution() > 0 ? printer.resolution() : 1200.0; }
    double toDev(double twips) const { return twips * res() / 1440.0; }
    double toTwips(double dev) const { return dev * 1440.0 / res(); }

    // The font in use, remade only when face, size or bold change.
    mutable QFont cached;
    mutable bool dirty = true;
    QFont font() const
    {
        if (dirty) {
            cached = QFont(resolveFace(fontName));
            cached.setPointSizeF(size > 0 ? size : 10.0);
            cached.setBold(bold);
            if (fontName.compare(QLatin1String("Courier"), Qt::CaseInsensitive) == 0 ||
                fontName.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0) {
                cached.setFixedPitch(true);
                cached.setStyleHint(QFont::TypeWriter);
            }
            dirty = false;
        }
        return cached;
    }
    QFontMetricsF metrics() const { return QFontMetricsF(font(), const_cast<QPrinter*>(&printer)); }

    // Whether a character is drawn exactly one cell wide in the print face (so it may go out
    // within a run of the face's own), by font.
    QHash<char32_t, bool> fitsCell;
    QString fitsCellFont;

    void applyLayout()
    {
        if (active)
            return;
        if (pdf) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath);
            // A printable area inside the paper, as a real printer has.
            printer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Point);
        } else {
            // A file name left from PDF output would send the printer's job into that file.
            printer.setOutputFileName(QString());
            printer.setOutputFormat(QPrinter::NativeFormat);
            if (!device.isEmpty())
                printer.setPrinterName(device);
        }
        printer.setPageOrientation(orientation == cdl::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // Kept on a PDF printer too, which draws one copy whatever it holds (see printCopies).
        printer.setCopyCount(std::max<int>(1, copies));
        printer.setCollateCopies(true);
    }

    // Output outside the printable area is cut off.
    void clipToPage()
    {
        const QRectF area(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
        painter.setClipRect(area);
    }

    void begin()
    {
        if (active)
            return;
        applyLayout();
        if (pdf)
            QDir().mkpath(QFileInfo(pdfPath).absolutePath());
        if (!painter.begin(&printer))
            throw Error(err::PrinterError,
                        pdf ? QStringLiteral("Printer error: the file '%1' could not be written.")
                                  .arg(QDir::toNativeSeparators(pdfPath))
                            : QStringLiteral("Printer error"));
        active = true;
        tape.reset();
        tapeFonts.clear();
        tapeFont = -1;
        if (copies > 1 && !deviceMakesCopies()) {
            tape = std::make_unique<QTemporaryFile>();
            if (!tape->open()) {
                tape.reset();
                painter.end();
                active = false;
                throw Error(err::PrinterError, QStringLiteral("Printer error: no room for the copies."));
            }
            tapeOut.setDevice(tape.get());
        }
        clipToPage();
        // Every line runs left to right, whatever its first letter or the desktop's direction.
        painter.setLayoutDirection(Qt::LeftToRight);
        QPen pen(Qt::black);
        pen.setWidthF(std::max(1.0, res() / 300.0));
        painter.setPen(pen);
    }
};

QtPrinter::QtPrinter() : d(std::make_unique<Impl>())
{
    d->fontName = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    d->device = defaultPrinterName();
    d->pdf = d->device.isEmpty();
    d->pdfPath = defaultPdfPath();
    d->applyLayout();
}

QtPrinter::~QtPrinter()
{
    if (d->active)
        d->painter.end();
}

QString QtPrinter::defaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

QString QtPrinter::defaultPdfPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    QString name = appExeName();
    if (name.isEmpty())
        name = QStringLiteral("printout");
    return dir + QLatin1Char('/') + name + QStringLiteral(".pdf");
}

void QtPrinter::setPdfOutput(const QString& path)
{
    d->pdf = true;
    d->pdfPath = path.isEmpty() ? defaultPdfPath() : path;
    d->pdfNamed = !path.isEmpty();
    d->applyLayout();
}

bool QtPrinter::NeedsOutputFile() const { return d->pdf && !d->pdfNamed && !d->active; }

void QtPrinter::setOutputFile(const QString& path)
{
    if (d->active || path.isEmpty())
        return;
    setPdfOutput(path);
}

QString QtPrinter::pdfOutput() const { return d->pdfPath; }
bool QtPrinter::printsToPdf() const { return d->pdf; }
QPrinter& QtPrinter::qprinter() { return d->printer; }

QString QtPrinter::DeviceName() const
{
    // A file not yet named is asked for when printing starts.
    if (d->pdf && !d->pdfNamed)
        return QStringLiteral("PDF file");
    if (d->pdf)
        return QStringLiteral("PDF file %1").arg(QDir::toNativeSeparators(d->pdfPath));
    return d->device;
}

void QtPrinter::setDevice(const QString& deviceName)
{
    if (deviceName.isEmpty() || d->active)
        return;
    d->device = deviceName;
    d->pdf = false;
    d->applyLayout();
}

int16_t QtPrinter::Copies() const { return d->copies; }
void QtPrinter::setCopies(int16_t copies)
{
    if (copies < 1)
        throw Error(err::InvalidProperty, QStringLiteral("Invalid property value"));
    d->copies = copies;
    d->applyLayout();
}
int16_t QtPrinter::Orientation() const { return d->orientation; }
void QtPrinter::setOrientation(int16_t orientation)
{
    if (orientation != cdl::Portrait && orientation != cdl::Landscape)
        throw Error(err::InvalidProperty, QStringLiteral("Invalid property value"));
    d->orientation = orientation;
    d->applyLayout();
}

QString QtPrinter::resolveFace(const QString& face)
{
    if (face.isEmpty())
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // "Courier" is the listing's face: a scalable fixed-pitch face with a bold, named, the
    // same whatever the locale's idea of "monospace" is.
    if (face.compare(QLatin1String("Courier"), Qt::CaseInsensitive) == 0 ||
        face.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return fonts::printFace();
    return fonts::face(face);
}

QString QtPrinter::FontName() const { return d->fontName; }
void QtPrinter::setFontName(const QString& face)
{
    d->fontName = face;
    d->dirty = true;
}
bool QtPrinter::FontBold() const { return d->bold; }
void QtPrinter::setFontBold(bool bold)
{
    d->bold = bold;
    d->dirty = true;
}
double QtPrinter::FontSize() const { return d->size; }
void QtPrinter::setFontSize(double points)
{
    if (!(points > 0) || points > 2048)
        throw Error(err::InvalidProperty, QStringLiteral("Invalid property value"));
    d->size = points;
    d->dirty = true;
}

float QtPrinter::CurrentX() const { return d->x; }
void QtPrinter::setCurrentX(float x) { d->x = x; }
float QtPrinter::CurrentY() const { return d->y; }
void QtPrinter::setCurrentY(float y) { d->y = y; }

namespace {

// One line in a fixed-pitch face, laid out in cells of the face's advance: a wide character
// takes two cells, and a character the face lacks (drawn from another face) is centred in
// its cells, so that what follows stays in its column. Runs of the face's own narrow
// characters go out in one piece, each through draw(at, text). The line runs left to right;
// an isolated stretch (U+2066, U+2067 or U+2068 to its U+2069) goes out whole in its cells,
// where it may run right to left and its letters join.
// An isolated stretch, drawn on its own: its text without the isolate's marks, and the
// direction the isolate gives it (a first strong isolate takes that of its first letter
// with a direction of its own).
QString isolatedText(QStringView isolate, bool& rtl)
{
    rtl = isolate.front().unicode() == 0x2067;
    QString text;
    bool decided = isolate.front().unicode() != 0x2068;
    for (qsizetype i = 1; i < isolate.size(); ++i) {
        if (isolate[i].unicode() >= 0x2066 && isolate[i].unicode() <= 0x2069)
            continue;
        const QChar::Direction d = isolate[i].direction();
        if (!decided && (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL)) {
            rtl = d != QChar::DirL;
            decided = true;
        }
        text += isolate[i];
    }
    return text;
}

// Whether a character, drawn alone, is exactly one cell wide. A face lacking it draws it from
// another face (Thai, say, from a proportional one), whose width is its own.
class CellFit {
public:
    CellFit(const QFontMetricsF& fm, QHash<char32_t, bool>& known)
        : m_fm(fm), m_cell(fm.horizontalAdvance(QLatin1Char('0'))), m_known(known)
    {
    }
    double cell() const { return m_cell; }
    bool operator()(char32_t c)
    {
        if (c >= 0x20 && c < 0x7F)
            return true; // the fixed-pitch face's own
        const auto it = m_known.constFind(c);
        if (it != m_known.constEnd())
            return *it;
        const double advance = m_fm.horizontalAdvance(QString::fromUcs4(&c, 1));
        const bool fits = std::abs(advance - m_cell) <= m_cell / 64;
        m_known.insert(c, fits);
        return fits;
    }

private:
    const QFontMetricsF& m_fm;
    double m_cell;
    QHash<char32_t, bool>& m_known;
};

template <class Draw>
void drawCells(const QFontMetricsF& fm, CellFit& fits, QPointF at, const QString& line, Draw draw)
{
    const double cell = fits.cell();
    qsizetype runStart = 0;
    int runCol = 0, col = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            draw(QPointF(at.x() + runCol * cell, at.y()), line.mid(runStart, end - runStart));
    };
    // What is drawn together: a grapheme cluster (a letter with its marks, a Thai consonant with
    // its vowel and tone signs), in the cells of its characters.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype i = 0; i < line.size();) {
        if (line[i].unicode() >= 0x2066 && line[i].unicode() <= 0x2068) {
            qsizetype end = i + 1;
            for (int depth = 1; end < line.size() && depth > 0; ++end) {
                if (line[end].unicode() >= 0x2066 && line[end].unicode() <= 0x2068)
                    ++depth;
                else if (line[end].unicode() == 0x2069)
                    --depth;
            }
            flush(i);
            bool rtl = false;
            const QString g = isolatedText(QStringView(line).mid(i, end - i), rtl);
            const int n = fonts::cells(g);
            draw(QPointF(at.x() + col * cell + (n * cell - fm.horizontalAdvance(g)) / 2, at.y()), g, rtl);
            col += n;
            i = end;
            runStart = i;
            runCol = col;
            continue;
        }
        char32_t c = line[i].unicode();
        qsizetype own = 1;
        if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(line[i], line[i + 1]);
            own = 2;
        }
        clusters.setPosition(i);
        qsizetype next = clusters.toNextBoundary();
        if (next <= i || next > line.size())
            next = i + own;
        // An isolate's start begins a stretch of its own.
        for (qsizetype k = i + own; k < next; ++k)
            if (line[k].unicode() >= 0x2066 && line[k].unicode() <= 0x2068) {
                next = k;
                break;
            }
        const qsizetype len = next - i;
        const int n = fonts::cells(QStringView(line).mid(i, len));
        if (n != 1 || len != own || !fits(c)) {
            flush(i);
            const QString g = line.mid(i, len);
            draw(QPointF(at.x() + col * cell + (n * cell - fm.horizontalAdvance(g)) / 2, at.y()), g);
            runStart = i + len;
            runCol = col + n;
        }
        col += n;
        i += len;
    }
    flush(line.size());
}

} // namespace

void QtPrinter::Print(const QString& text)
{
    d->begin();
    const QFont f = d->font();
    d->painter.setFont(f);
    const QFontMetricsF fm(f, &d->printer);
    double top = d->toDev(d->y);
    const double left = d->toDev(d->x);
    const bool fixed = f.fixedPitch() || QFontInfo(f).fixedPitch();
    const QString fontKey = f.key() + QLatin1Char('/') + QString::number(d->printer.resolution());
    if (d->fitsCellFont != fontKey) {
        d->fitsCell.clear();
        d->fitsCellFont = fontKey;
    }
    CellFit fits(fm, d->fitsCell);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        QString l = line;
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        // Each piece drawn also goes on the tape of copies.
        const auto draw = [&](const QPointF& at, const QString& piece, bool rtl = false) {
            d->drawPiece(at, piece, rtl);
            d->tapeText(f, at, piece, rtl);
        };
        if (fixed)
            drawCells(fm, fits, QPointF(left, top + fm.ascent()), l, draw);
        else
            draw(QPointF(left, top + fm.ascent()), l);
        top += fm.lineSpacing();
    }
    d->x = 0;
    d->y += TextHeight(text);
}

void QtPrinter::Line(float x1, float y1, float x2, float y2)
{
    d->begin();
    d->painter.drawLine(QPointF(d->toDev(x1), d->toDev(y1)), QPointF(d->toDev(x2), d->toDev(y2)));
    if (d->tape)
        d->tapeOut << quint8(Impl::TapeLine) << QPointF(d->toDev(x1), d->toDev(y1))
                   << QPointF(d->toDev(x2), d->toDev(y2));
    d->x = x2;
    d->y = y2;
}

void QtPrinter::NewPage()
{
    d->begin();
    if (!d->printer.newPage())
        throw Error(err::PrinterError, QStringLiteral("Printer error"));
    if (d->tape)
        d->tapeOut << quint8(Impl::TapePage);
    d->clipToPage();
    ++d->page;
    d->x = 0;
    d->y = 0;
}

void QtPrinter::EndDoc()
{
    if (d->active) {
        // The further copies, collated; a failure among them still ends the document.
        QString copiesFailed;
        try {
            d->printCopies();
        } catch (const Error& e) {
            copiesFailed = e.description();
        }
        d->tape.reset();
        d->active = false;
        // The next document's file is named afresh.
        d->pdfNamed = false;
        const bool ok = d->painter.end();
        d->page = 1;
        d->x = 0;
        d->y = 0;
        d->applyLayout();
        if (!ok)
            throw Error(err::PrinterError, QStringLiteral("Printer error"));
        if (!copiesFailed.isEmpty())
            throw Error(err::PrinterError, copiesFailed);
        return;
    }
    d->page = 1;
    d->x = 0;
    d->y = 0;
}

int QtPrinter::Page() const { return d->page; }

float QtPrinter::TextWidth(const QString& text) const
{
    const QFontMetricsF fm = d->metrics();
    const bool fixed = d->font().fixedPitch() || QFontInfo(d->font()).fixedPitch();
    const double cell = fm.horizontalAdvance(QLatin1Char('0'));
    double widest = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        widest = std::max(widest, fixed ? cell * fonts::cells(line) : fm.horizontalAdvance(line));
    }
    return float(d->toTwips(widest));
}

float QtPrinter::TextHeight(const QString& text) const
{
    const QFontMetricsF fm = d->metrics();
    return float(d->toTwips(fm.lineSpacing() * double(text.count(QLatin1Char('\n')) + 1)));
}

float QtPrinter::Width() const { return float(d->printer.pageLayout().fullRect(QPageLayout::Point).width() * 20.0); }
float QtPrinter::Height() const { return float(d->printer.pageLayout().fullRect(QPageLayout::Point).height() * 20.0); }
float QtPrinter::ScaleWidth() const
{
    return float(d->printer.pageLayout().paintRect(QPageLayout::Point).width() * 20.0);
}
float QtPrinter::ScaleHeight() const
{
    return float(d->printer.pageLayout().paintRect(QPageLayout::Point).height() * 20.0);
}

} // namespace platform
