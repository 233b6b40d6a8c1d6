// SPDX-License-Identifier: MIT
#pragma once
// The main window's common dialog: one object that serves the printer dialog and the colour
// dialog and keeps its values (copies, orientation, colour, flags, CancelError) from one use
// to the next. The modal part is a service (IDialogBackend) so tests can script it.
#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace platform {

// Flag values of the classic common dialog that the program uses.
namespace cdl {
constexpr int32_t CCRGBInit = 0x1;              // colour dialog opens on Color
constexpr int32_t PDNoSelection = 0x4;          // printer: no "print selection" choice
constexpr int32_t PDUseDevModeCopies = 0x40000; // printer: copies kept in Copies
constexpr int32_t PDDisablePrintToFile = 0x80000;
constexpr int16_t Portrait = 1;
constexpr int16_t Landscape = 2;
} // namespace cdl

struct PrinterDialogRequest {
    QWidget* owner = nullptr;
    int32_t flags = 0;
    int16_t copies = 1;
    int16_t orientation = cdl::Portrait;
    QString deviceName; // the printer the dialog opens on
};

struct PrinterDialogAnswer {
    int16_t copies = 1;
    int16_t orientation = cdl::Portrait;
    QString deviceName; // the chosen printer (empty: keep the current one)
};

struct ColorDialogRequest {
    QWidget* owner = nullptr;
    int32_t flags = 0;
    int32_t initialColor = 0; // red + 256*green + 65536*blue
};

// The modal dialogs themselves. nullopt means the user cancelled.
class IDialogBackend {
public:
    virtual ~IDialogBackend() = default;
    virtual std::optional<PrinterDialogAnswer> showPrinter(const PrinterDialogRequest& request) = 0;
    virtual std::optional<int32_t> showColor(const ColorDialogRequest& request) = 0;
};

// The real ones: QPrintDialog (on the printer of Services::printer()) and QColorDialog.
class QtDialogBackend : public IDialogBackend {
public:
    std::optional<PrinterDialogAnswer> showPrinter(const PrinterDialogRequest& request) override;
    std::optional<int32_t> showColor(const ColorDialogRequest& request) override;
};

// The `cmnDialog` object. Shows through Services::dialogs().
class CommonDialog {
public:
    explicit CommonDialog(QWidget* owner = nullptr) : m_owner(owner) {}

    void setOwner(QWidget* owner) { m_owner = owner; }
    QWidget* owner() const { return m_owner; }

    bool CancelError() const { return m_cancelError; }
    void setCancelError(bool on) { m_cancelError = on; }
    int32_t Flags() const { return m_flags; }
    void setFlags(int32_t flags) { m_flags = flags; }
    int16_t Copies() const { return m_copies; }
    void setCopies(int16_t copies) { m_copies = copies; }
    int16_t Orientation() const { return m_orientation; }
    void setOrientation(int16_t orientation) { m_orientation = orientation; }
    int32_t Color() const { return m_color; }
    void setColor(int32_t color) { m_color = color; }

    // Shows the printer dialog. On OK: Copies and Orientation take the chosen values and the
    // chosen printer becomes the one Services::printer() prints to. On cancel: nothing
    // changes; with CancelError on, throws platform::Error(err::Cancelled, "Cancel was selected.").
    void ShowPrinter();
    // Shows the colour dialog (opening on Color when Flags has CCRGBInit, else on black).
    // On OK Color takes the choice; cancel as for ShowPrinter.
    void ShowColor();

private:
    void cancelled() const;

    QWidget* m_owner = nullptr;
    bool m_cancelError = false;
    int32_t m_flags = 0;
    int16_t m_copies = 1;
    int16_t m_orientation = cdl::Portrait;
    int32_t m_color = 0;
};

} // namespace platform
