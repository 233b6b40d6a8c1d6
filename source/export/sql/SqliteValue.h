// SPDX-License-Identifier: MIT
// What a value of the file becomes in SQLite: one rule for the SQLite files the export writes and for
// the tables the query engine shows (QueryEngine.h), so that a query gives the same answers on both.
//
//   Null                 NULL ("" stays an empty TEXT)
//   Yes/No               INTEGER 1 or 0
//   whole numbers        INTEGER
//   Single, Double       REAL, bit for bit (a Single widened exactly)
//   Currency, Decimal    TEXT, the exact decimal with all its scale digits: "12.3400", "-0.001"
//   Date/Time            TEXT "1974-09-21 13:05:00"; a value that is no date (damage) as REAL days
//   Date/Time Extended   TEXT "2021-06-14 22:45:12.3456789"
//   Text, Memo           TEXT
//   Binary, OLE          BLOB
//   Replication ID       TEXT "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   complex columns      TEXT, the items' texts joined by "; " (the items go to a child table)
#pragma once

#include "jet/Jet.h"
#include "text/LocaleText.h"
#include "text/NeutralText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ado::sql {

// Hands v to out as one SQLite value: out.null(), out.integer(int64_t), out.real(double),
// out.text(std::string_view) or out.blob(std::string_view). A value made as text is made in
// scratch, whose content out may keep only until the next call.
template <typename Out>
void toSqlite(const jet::Value& v, Out& out, std::string& scratch)
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Null: out.null(); return;
    case K::Bool: out.integer(v.b ? 1 : 0); return;
    case K::Int: out.integer(v.i); return;
    case K::Float: out.real(double(v.f)); return;
    case K::Double: out.real(v.d); return;
    case K::Date:
        if (!dateToSeconds(v.d)) {
            out.real(v.d);
            return;
        }
        [[fallthrough]];
    case K::Money:
    case K::Decimal:
    case K::ExtDate:
    case K::Guid:
    case K::Items:
        scratch.clear();
        appendNeutralText(scratch, v);
        out.text(scratch);
        return;
    case K::Text: out.text(v.bytes); return;
    case K::Binary: out.blob(v.bytes); return;
    }
    out.null();
}

} // namespace ado::sql
