// SPDX-License-Identifier: MIT
// A field's value as the window's controls take it: a QVariant, a null one for Null.
//   Yes/No: bool; Byte, Integer, Long: int; BigInt and complex ids: qlonglong; Single: float;
//   Double and Currency: double; Decimal: QString of its exact digits with "."; dates: QDateTime
//   (UTC, no zone meant); text: QString; Binary and OLE: QByteArray; GUID: QUuid; the items of a
//   multi-value or attachment column: their text.
#pragma once

#include "data/Recordset.h"

#include <QVariant>

// The value in the field's current row. Throws NoCurrentRecord at BOF or EOF.
QVariant FieldValue(const ado::Field& field);
// An engine value on its own (a whole number of any column as int when it fits).
QVariant toVariant(const jet::Value& v);
