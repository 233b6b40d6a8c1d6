// SPDX-License-Identifier: MIT
// Access's SQL run by SQLite: a saved select query's text translated into SQLite's dialect, and the
// functions of Access that such a query calls, registered on an SQLite connection with Access's
// meaning.
//
// What the translation does:
//   [name], "text"            "name", 'text'
//   #9/21/1974 1:05 PM#       '1974-09-21 13:05:00' (a date as the SQLite tables hold it)
//   a & b & c                 acc_cat(a, b, c): Null as empty text, as Access joins texts, but
//                             Null when every one is Null (Null & Null is Null)
//   x Like 'B*'               x MATCH 'B*': Access's wildcards * ? # [a-z] [!a-z], case ignored
//   True, False, Yes, No      1, 0
//   a Mod b                   a % b
//   TOP n [PERCENT]           without ORDER BY, LIMIT n (n percent of the rows, a part of a row
//                             counted whole) at the end of that SELECT; with it, a LIMIT that also
//                             takes the rows tied on the ORDER BY's values with the last of those,
//                             as Access does: the rows ranked within n (rank() over the same rows,
//                             after DISTINCT, GROUP BY and HAVING), so the columns stay as they are
//   DISTINCTROW               left out (every row of a table is distinct)
//   PARAMETERS a Text, ...;   left out; [a] becomes the bound parameter :a
//   IIf, Nz, Left, Mid, ...   acc_iif, acc_nz, acc_left, acc_mid, ... (the list in AccessSql.cpp)
// Anything else that Access would read differently is refused with what and where, never guessed:
// an unknown or user-defined function, crosstab, action and pass-through queries, Forms!x
// references, integer division; TOP in one SELECT of a UNION, TOP with DISTINCT ordered by a value
// that is not one of the columns, TOP of a number that is not whole (unless PERCENT). A TOP with
// ORDER BY in a subquery that reads its outer query's columns stops with SQLite's error (its LIMIT
// cannot read them).
//
// SqlTarget::Plain is SQLite's SQL with nothing of ours: only SQLite's own functions and operators,
// for a database that any SQLite program reads (the views of an SQLite export). The same meaning,
// said with them:
//   a & b                     CASE WHEN a IS NULL AND b IS NULL THEN NULL ELSE coalesce(a, '') ||
//                             coalesce(b, '') END (Null & Null is Null, as in Access)
//   x Like 'B*'               x GLOB '[bB]*': each letter of the pattern in both cases; # is [0-9];
//                             [a-z] [!a-z] as GLOB's classes, their letters in both cases
//   IIf, Switch, Nz           CASE, ifnull
//   Left, Right, Mid, Len     substr, length (on characters, as Access's)
//   Trim, Replace, Str, Val,  trim, replace, CAST
//   CStr, CDbl, Abs
//   CInt, CLng, CCur, Round,  whole-number arithmetic that rounds half to even exactly as Access's
//   Int, Fix                  (Round's places written as a number in the query)
//   Year ... Second, Weekday, strftime, date, datetime and julianday on the dates' text; the interval
//   DateAdd, DateDiff,        a text written in the query; DateAdd's months end at the month's last
//   DatePart, DateSerial,     day, as Access's do
//   Date, Now
// What SQLite's own functions cannot say with Access's meaning is refused: UCase and LCase (SQLite's
// upper() and lower() change only A to Z; Access every letter), InStr unless it looks for a text
// written in the query with no letter beyond A to Z, Like with a pattern that is not a text
// written in the query or with a range of letters beyond A to Z, CDate and Format (Access reads and
// writes dates and numbers as the machine's settings say), DatePart and DateDiff with a first day
// of the week. Where Access would stop a query with an error (CInt of 40000, Mid from 0, a text that
// is no date), a plain view gives a value or Null instead. A date held as text is read when it is in
// the form the SQLite tables hold (1974-09-21 13:05:00); Access would read other forms too.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace ado::sql {

// A query that cannot be translated: what, and the character (from 1) where it starts.
struct UntranslatableSql : std::runtime_error {
    UntranslatableSql(const std::string& what, size_t at)
        : std::runtime_error(what + " (at character " + std::to_string(at) + ")"), at(at)
    {
    }
    size_t at;
};

struct TranslatedSql {
    std::string sql;                     // SQLite's text
    std::vector<std::string> parameters; // the declared parameters, bound by name as :name
    // The names the query reads tables, queries and columns by, as written (without brackets), each
    // once (compared without regard to case), in the order first met.
    std::vector<std::string> names;
};

enum class SqlTarget {
    Engine, // SQLite with registerAccessFunctions (the query engine)
    Plain   // SQLite with its own functions only
};

// Throws UntranslatableSql. undeclared: names the query uses that are neither columns nor tables,
// which Access asks for as parameters though PARAMETERS does not declare them; they are bound as the
// declared ones are, and listed after them.
TranslatedSql translateAccessSql(std::string_view accessSql, SqlTarget target = SqlTarget::Engine,
                                 const std::vector<std::string>& undeclared = {});

// An order of the queries in which each comes after the ones it reads: reads[i] holds the names
// query i reads (TranslatedSql::names), names[i] its name (compared without regard to case). A
// query in a circle of reads (and one that reads such a query) is left out of the order and put
// in circular.
std::vector<size_t> dependencyOrder(const std::vector<std::string>& names,
                                    const std::vector<std::vector<std::string>>& reads,
                                    std::vector<size_t>* circular = nullptr);

// The parameter's name as it is bound (":" and the name, characters other than letters, digits and
// "_" made "_").
std::string parameterName(std::string_view declared);

// A date as Access reads one between # signs ("9/21/1974 1:05 PM", "1974-09-21") as the text the
// tables hold dates in ("1974-09-21 13:05:00"); nullopt for a text that is no date.
std::optional<std::string> accessDateText(std::string_view text);

// Registers acc_* and the MATCH of Access's patterns on db, and sum(), total() and avg() over SQLite's
// own that add amounts of at most four places (Currency's) exactly, as Access does; other numbers
// they add as SQLite's do.
void registerAccessFunctions(sqlite3* db);

} // namespace ado::sql
