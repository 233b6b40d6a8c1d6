// SPDX-License-Identifier: MIT
#pragma once
// Message boxes. The style and result values are the classic ones (OK-only 0, critical 16, ...),
// so a caller can combine buttons and icon in one style value or pass them apart.
#include <QString>
#include <cstdint>
#include <memory>

class QMessageBox;
class QWidget;

namespace platform {

enum class MsgButtons : int32_t {
    OK = 0,
    OKCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5
};
enum class MsgIcon : int32_t { None = 0, Critical = 16, Question = 32, Warning = 48, Information = 64 };
enum class MsgResult : int32_t { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// Style constants, combinable with |, for MsgBox().
namespace vb {
constexpr int32_t vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4,
                  vbRetryCancel = 5;
constexpr int32_t vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64;
constexpr int32_t vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7;
} // namespace vb

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Shows the box modally and returns the button that closed it. The text is shown as
    // given ("\r\n" breaks the line). Esc gives Cancel where a Cancel button exists.
    virtual MsgResult show(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon,
                           const QString& title) = 0;
};

// The real one, on QMessageBox.
class QtMessageBox : public IMessageBox {
public:
    MsgResult show(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon,
                   const QString& title) override;
    // The box show() runs, set up but not shown.
    static std::unique_ptr<QMessageBox> build(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon,
                                              const QString& title);
    // What a finished exec() of such a box (its result code) answers.
    static MsgResult resultOf(int execResult, MsgButtons buttons);
};

// Convenience over Services::messageBox(): style = buttons | icon; returns the MsgResult value.
// Owner is the active window (nullptr when none).
int32_t MsgBox(const QString& text, int32_t style, const QString& title);
MsgResult MsgBox(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title);

} // namespace platform
