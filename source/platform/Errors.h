// SPDX-License-Identifier: MIT
#pragma once
// A failing platform call raises platform::Error: a signed 32-bit number and a description,
// the pair the program's error reporting shows.
#include "jet/Errors.h"

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace platform {

class Error : public std::runtime_error {
public:
    Error(int32_t number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {
    }
    int32_t number() const { return m_number; }
    const QString& description() const { return m_description; }

private:
    int32_t m_number;
    QString m_description;
};

namespace err {
// The numbers the program raises and reports, each defined here once. Beside each, the
// description that goes with it.
constexpr int32_t Overflow = 6;          // "Overflow"
constexpr int32_t TypeMismatch = 13;     // "Type mismatch"
constexpr int32_t DeviceIO = 57;         // "Device I/O error"
constexpr int32_t DiskFull = 61;         // "Disk full"
constexpr int32_t TooManyFiles = 67;     // "Too many files"
constexpr int32_t PermissionDenied = 70; // "Permission denied"
constexpr int32_t PathFileAccess = 75;   // "Path/File access error"
constexpr int32_t PathNotFound = 76;     // "Path not found"
constexpr int32_t ObjectNotSet = 91;     // "Object variable or With block variable not set"
// A value the object cannot take (for example copies below 1).
constexpr int32_t InvalidProperty = 380;  // "Invalid property value"
constexpr int32_t ReadOnlyProperty = 383; // "'Text' property is read-only"
// A window cannot be moved or sized while it is minimised or maximised.
constexpr int32_t MovedWhileMinimized = 384; // "A form can't be moved or sized while minimized or maximized"
// The printer could not be opened or refused the output.
constexpr int32_t PrinterError = 482; // "Printer error"
// The user cancelled a common dialog whose CancelError was on.
constexpr int32_t Cancelled = 32755;       // "Cancel was selected."
constexpr int32_t ElementNotFound = 35601; // "Element not found"
constexpr int32_t KeyNotUnique = 35602;    // "Key is not unique in collection"
// The provider's unspecified failure (the engine's own number for it).
using jet::err::Fail;
} // namespace err

} // namespace platform
