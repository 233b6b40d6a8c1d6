// SPDX-License-Identifier: MIT
#include "platform/CommonDialog.h"
#include "platform/Colour.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QAbstractPrintDialog>
#include <QColorDialog>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace platform {

void CommonDialog::cancelled() const
{
    if (m_cancelError)
        throw Error(err::Cancelled, QStringLiteral("Cancel was selected."));
}

void CommonDialog::ShowPrinter()
{
    PrinterDialogRequest request;
    request.owner = m_owner;
    request.flags = m_flags;
    request.copies = m_copies;
    request.orientation = m_orientation;
    request.deviceName = Services::printer().DeviceName();
    const auto answer = Services::dialogs().showPrinter(request);
    if (!answer) {
        cancelled();
        return;
    }
    m_copies = answer->copies;
    m_orientation = answer->orientation;
    if (!answer->deviceName.isEmpty())
        Services::printer().setDevice(answer->deviceName);
}

void CommonDialog::ShowColor()
{
    ColorDialogRequest request;
    request.owner = m_owner;
    request.flags = m_flags;
    request.initialColor = (m_flags & cdl::CCRGBInit) ? m_color : 0;
    const auto answer = Services::dialogs().showColor(request);
    if (!answer) {
        cancelled();
        return;
    }
    m_color = *answer;
}

std::optional<PrinterDialogAnswer> QtDialogBackend::showPrinter(const PrinterDialogRequest& request)
{
    QtPrinter& real = Services::realPrinter();
    QPrinter& printer = real.qprinter();
    printer.setCopyCount(std::max<int>(1, request.copies));
    printer.setPageOrientation(request.orientation == cdl::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // With no printer on the system the output is a PDF file: then the dialog keeps its
    // print-to-file choice, so the file can be named there.
    const bool toPdf = real.printsToPdf();
    if (toPdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(real.pdfOutput());
    }
    QPrintDialog dialog(&printer, request.owner);
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    if (request.flags & cdl::PDNoSelection)
        options &= ~QAbstractPrintDialog::PrintSelection;
    if ((request.flags & cdl::PDDisablePrintToFile) && !toPdf)
        options &= ~QAbstractPrintDialog::PrintToFile;
    options &= ~QAbstractPrintDialog::PrintPageRange;
    options &= ~QAbstractPrintDialog::PrintCurrentPage;
    dialog.setOptions(options);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    PrinterDialogAnswer answer;
    answer.copies = int16_t(std::clamp(printer.copyCount(), 1, 32767));
    answer.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? cdl::Landscape : cdl::Portrait;
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        answer.deviceName = printer.printerName();
    else if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        real.setPdfOutput(printer.outputFileName());
    return answer;
}

std::optional<int32_t> QtDialogBackend::showColor(const ColorDialogRequest& request)
{
    QColorDialog dialog(rgbToColor(request.initialColor), request.owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return colorToRgb(dialog.selectedColor());
}

} // namespace platform
