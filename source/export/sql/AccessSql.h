// SPDX-License-Identifier: MIT
// Access's SQL run by SQLite: a saved select query's text translated into SQLite's dialect, and the
// functions of Access that such a query calls, registered on an SQLite connection with Access's
// meaning.
//
// What the translation does:
//   [name], "text"            "name", 'text'
//   #9/21/1974 1:05 PM#       '1974-09-21 13:05:00' (a date as the SQLite tables hold it)
//   a & b & c                 acc_cat(a, b, c): Null as empty text, as Access joins texts
//   x Like 'B*'               x MATCH 'B*': Access's wildcards * ? # [a-z] [!a-z], case ignored
//   True, False, Yes, No      1, 0
//   a Mod b                   a % b
//   TOP n                     LIMIT n at the end of that SELECT
//   DISTINCTROW               left out (every row of a table is distinct)
//   PARAMETERS a Text, ...;   left out; [a] becomes the bound parameter :a
//   IIf, Nz, Left, Mid, ...   acc_iif, acc_nz, acc_left, acc_mid, ... (the list in AccessSql.cpp)
// Anything else that Access would read differently is refused with what and where, never guessed:
// an unknown or user-defined function, TOP n PERCENT, crosstab, action and pass-through queries,
// Forms!x references, integer division.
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
};

// Throws UntranslatableSql. undeclared: names the query uses that are neither columns nor tables,
// which Access asks for as parameters though PARAMETERS does not declare them; they are bound as the
// declared ones are, and listed after them.
TranslatedSql translateAccessSql(std::string_view accessSql, const std::vector<std::string>& undeclared = {});

// The parameter's name as it is bound (":" and the name, characters other than letters, digits and
// "_" made "_").
std::string parameterName(std::string_view declared);

// A date as Access reads one between # signs ("9/21/1974 1:05 PM", "1974-09-21") as the text the
// tables hold dates in ("1974-09-21 13:05:00"); nullopt for a text that is no date.
std::optional<std::string> accessDateText(std::string_view text);

// Registers acc_* and the MATCH of Access's patterns on db.
void registerAccessFunctions(sqlite3* db);

} // namespace ado::sql
