// SPDX-License-Identifier: MIT
// Error numbers and texts of the data-access layer. Failures of the engine pass through unchanged
// (jet::Error with the engine's numbers); the layer adds the few that only it raises.
#pragma once

#include "jet/Errors.h"

#include <string>

namespace ado {

using Error = jet::Error;

namespace err {
using namespace jet::err;

constexpr int32_t ItemNotFound = int32_t(0x800A0CC1);
constexpr int32_t ObjectOpen = int32_t(0x800A0E79);
constexpr int32_t NoConnection = int32_t(0x800A0E7D);
constexpr int32_t ProviderNotFound = int32_t(0x800A0E7A);
constexpr int32_t NotSupported = int32_t(0x800A0CB3);
constexpr int32_t BadSql = int32_t(0x80040E14);

inline std::string itemNotFound()
{
    return "Item cannot be found in the collection corresponding to the requested name or ordinal.";
}
inline std::string objectOpen() { return "Operation is not allowed when the object is open."; }
inline std::string noConnection()
{
    return "The connection cannot be used to perform this operation. It is either closed or invalid in this context.";
}
inline std::string providerNotFound() { return "Provider cannot be found. It may not be properly installed."; }
inline std::string notSupported() { return "Object or provider is not capable of performing requested operation."; }
inline std::string badSql()
{
    return "Invalid SQL statement; only SELECT COUNT(*) FROM [table] and SELECT * FROM [table] are supported.";
}

} // namespace err
} // namespace ado
