// SPDX-License-Identifier: MIT
#pragma once
// A failing platform call raises platform::Error: a signed 32-bit number and a description,
// the pair the program's error reporting shows.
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
// The user cancelled a common dialog whose CancelError was on.
constexpr int32_t Cancelled = 32755; // "Cancel was selected."
// The printer could not be opened or refused the output.
constexpr int32_t PrinterError = 482; // "Printer error"
// A value the object cannot take (for example copies below 1).
constexpr int32_t InvalidProperty = 380; // "Invalid property value"
} // namespace err

} // namespace platform
