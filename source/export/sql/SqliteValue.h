// SPDX-License-Identifier: MIT
// What a value of the file becomes in SQLite: one rule for the SQLite files the export writes and for
// the tables the query engine shows (QueryEngine.h), so that a query gives the same answers on both.
//
//   Null                 NULL ("" stays an empty TEXT)
//   Yes/No               INTEGER 1 or 0
//   whole numbers        INTEGER
//   Single, Double       REAL, bit for bit (a Single widened exactly)
//   Currency, Decimal    a number, so that comparisons, ORDER BY, min() and max() answer as Access's
//                        do (sqliteAmount below): INTEGER when the value is whole (and within 64
//                        bits); REAL when it has at most 15 significant digits (SQLite shows it as
//                        written: 12.34 for 12.3400); otherwise REAL, the nearest double, its exact
//                        digits handed on as well (out.exact(), when out takes them: the export
//                        keeps them in _exact_numbers)
//   Date/Time            TEXT "1974-09-21 13:05:00"; a value that is no date (damage) as REAL days
//   Date/Time Extended   TEXT "2021-06-14 22:45:12.3456789"
//   Text, Memo           TEXT
//   Binary, OLE          BLOB
//   Replication ID       TEXT "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   complex columns      TEXT, the items' texts joined by "; " (the items go to a child table)
//
// fromSqlite is the way back, for a query's result column whose kind is known (the table column it
// is taken from, or what the expression gives): each SQLite value of the forms above becomes the
// engine's value of that kind, so that it shows and exports as the table's own does. A value not in
// the kind's form (an expression that gave another type, a text that is no date) stays as SQLite
// gave it: it is never made into a value it was not.
#pragma once

#include "jet/Jet.h"
#include "text/LocaleText.h"
#include "text/NeutralText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ado {

// How SQLite keeps a Currency or Decimal value.
//
// Why this keeps Access's order: a whole value is an exact INTEGER, and SQLite compares INTEGER and
// REAL values exactly. A decimal of at most 15 significant digits becomes the double nearest to it;
// two such decimals that differ have different nearest doubles (15 digits survive the way through a
// double and back), and the nearest double never reverses an order, so they compare, sort and find
// their minimum and maximum as the decimals do, and SQLite, which shows a REAL with 15 digits, shows
// the decimal itself. Only a value of more digits (a Currency of 10^11 or more with a fraction, a
// Decimal of 16 to 28 digits) can meet another at one double: it is the nearest double (ties with a
// value that agrees in about 16 digits; SQLite keeps such a double, when it is a whole number within
// 64 bits, as an INTEGER), and its exact digits are kept beside it. In an SQLite file sum() and
// avg() add doubles (whole amounts: integers), as SQLite does; the query engine adds amounts of at
// most 4 places exactly.
struct SqliteAmount {
    enum class Storage : uint8_t {
        Integer, // i, exact
        Real,    // d, the nearest double, which shows as the value
        Nearest  // d, the nearest double; the exact digits are kept apart
    };
    Storage storage = Storage::Integer;
    int64_t i = 0;
    double d = 0;
};
// exact: the value's digits as appendNeutralText writes them ("-12.3400").
SqliteAmount sqliteAmount(std::string_view exact);
// A Currency value (ten-thousandths); the same as sqliteAmount of its text.
SqliteAmount sqliteAmount(int64_t tenThousandths);

} // namespace ado

namespace ado::sql {

// Hands v to out as one SQLite value: out.null(), out.integer(int64_t), out.real(double),
// out.text(std::string_view) or out.blob(std::string_view); after out.real() of an amount that is
// only its nearest double, out.exact(std::string_view digits) when out has it. A value made as text
// is made in scratch, whose content out may keep only until the next call.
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
    case K::Money:
    case K::Decimal: {
        scratch.clear();
        if (v.kind == K::Decimal)
            appendNeutralText(scratch, v);
        const SqliteAmount a = v.kind == K::Money ? sqliteAmount(v.i) : sqliteAmount(scratch);
        if (a.storage == SqliteAmount::Storage::Integer) {
            out.integer(a.i);
            return;
        }
        out.real(a.d);
        if constexpr (requires { out.exact(std::string_view()); }) {
            if (a.storage == SqliteAmount::Storage::Nearest) {
                if (v.kind == K::Money)
                    appendNeutralText(scratch, v);
                out.exact(scratch);
            }
        }
        return;
    }
    case K::Date:
        if (!dateToSeconds(v.d)) {
            out.real(v.d);
            return;
        }
        [[fallthrough]];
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

// The engine's value of a column of kind type for the value SQLite gave (Query::value: Null, Int,
// Double, Text or Binary). scale: a Decimal's places (negative: as the value's own digits, a
// calculated column's) and a Date/Time Extended's digits of the fraction (1 to 7). A Replication ID's
// 16 bytes are made in store, which the value views: keep it until the value is used.
jet::Value fromSqlite(const jet::Value& sqlite, jet::ColumnType type, int scale, std::string& store);

} // namespace ado::sql
