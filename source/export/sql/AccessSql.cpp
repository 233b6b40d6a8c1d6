// SPDX-License-Identifier: MIT
#include "export/sql/AccessSql.h"

#include "export/sql/SqlSchema.h"

#include "text/LocaleText.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <ctime>
#include <map>
#include <optional>
#include <set>

namespace ado::sql {

// ---- the translation ---------------------------------------------------------------------------------

namespace {

struct Token {
    enum Kind { Space, Word, Name, Text, Number, Date, Punct, Raw }; // Raw: SQLite's text we wrote, as it is
    Kind kind;
    std::string text;  // Word, Punct, Number as written; Name and Text without their quotes
    size_t at;         // from 1
    int depth = 0;     // parentheses around it ("(" and ")" count as outside)
    bool call = false; // Plain: the name of one of Access's functions, its arguments following
};

std::string upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return u;
}

bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    size_t i = 0;
    int depth = 0;
    while (i < s.size()) {
        const size_t start = i;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        Token t{Token::Punct, {}, start + 1};
        if (std::isspace(c)) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            t.kind = Token::Space;
            t.text = " ";
        } else if (c == '[') {
            const size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos)
                throw UntranslatableSql("a name in brackets is not closed", start + 1);
            t.kind = Token::Name;
            t.text = std::string(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\'' || c == '"') {
            t.kind = Token::Text;
            ++i;
            for (;;) {
                if (i >= s.size())
                    throw UntranslatableSql("a text in quotes is not closed", start + 1);
                if (s[i] == char(c)) {
                    if (i + 1 < s.size() && s[i + 1] == char(c)) {
                        t.text.push_back(char(c));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text.push_back(s[i++]);
            }
        } else if (c == '#') {
            const size_t close = s.find('#', i + 1);
            if (close == std::string_view::npos)
                throw UntranslatableSql("a date between # signs is not closed", start + 1);
            t.kind = Token::Date;
            t.text = std::string(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            t.kind = Token::Number;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            t.text = std::string(s.substr(start, i - start));
        } else if (isWordChar(c)) {
            t.kind = Token::Word;
            while (i < s.size() && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            t.text = std::string(s.substr(start, i - start));
        } else {
            static const char* two[] = {"<>", "<=", ">=", "!=", "||"};
            t.text = std::string(1, char(c));
            for (const char* op : two)
                if (s.substr(i, 2) == op)
                    t.text = op;
            i += t.text.size();
            if (t.text == "-" && i < s.size() && s[i] == '-') {
                while (i < s.size() && s[i] != '\n')
                    ++i;
                t.kind = Token::Space;
                t.text = " ";
            }
        }
        if (t.kind == Token::Punct && t.text == ")")
            --depth;
        t.depth = depth;
        if (t.kind == Token::Punct && t.text == "(")
            ++depth;
        out.push_back(std::move(t));
    }
    return out;
}

bool isWord(const Token& t, std::string_view w) { return t.kind == Token::Word && upper(t.text) == w; }
bool isPunct(const Token& t, std::string_view p) { return t.kind == Token::Punct && t.text == p; }

// The words of SQL that are no function names, so that "IN (" is no call.
bool isKeyword(const std::string& u)
{
    static const char* const k[] = {
        "ALL",    "AND",    "AS",   "ASC",   "BETWEEN", "BY",    "CASE",  "DESC",  "DISTINCT", "ELSE", "END",
        "EXISTS", "FROM",   "FULL", "GROUP", "HAVING",  "IN",    "INNER", "INTO",  "IS",       "JOIN", "LEFT",
        "LIKE",   "NOT",    "NULL", "ON",    "OR",      "ORDER", "OUTER", "RIGHT", "SELECT",   "SET",  "THEN",
        "UNION",  "VALUES", "WHEN", "WHERE", "MATCH",   "LIMIT", "TOP",   "GLOB"};
    return std::find(std::begin(k), std::end(k), u) != std::end(k);
}

// A bare name of Access's SQL that is a keyword of SQLite's ("Raise", "Match", "Action") but none of
// the words the query is made of, as a quoted name; anything else as it is.
Token asName(Token t)
{
    static const char* const words[] = {"ALL",    "AND",      "ANY",    "AS",     "ASC",   "BETWEEN", "BY",    "CROSS",
                                        "DESC",   "DISTINCT", "ESCAPE", "EXISTS", "FROM",  "FULL",    "GROUP", "HAVING",
                                        "IN",     "INNER",    "INTO",   "IS",     "JOIN",  "LEFT",    "NOT",   "NULL",
                                        "ON",     "OR",       "ORDER",  "OUTER",  "RIGHT", "SELECT",  "SET",   "UNION",
                                        "VALUES", "WHERE",    "WITH",   "CASE",   "WHEN",  "THEN",    "ELSE",  "END"};
    if (t.kind != Token::Word || !sqlite3_keyword_check(t.text.data(), int(t.text.size())))
        return t;
    const std::string u = upper(t.text);
    if (std::find(std::begin(words), std::end(words), u) == std::end(words))
        t.kind = Token::Name;
    return t;
}

// "9/21/1974 1:05:00 PM", "1974-09-21", "13:05" as the text the tables hold dates in.
std::optional<std::string> dateLiteral(std::string_view text)
{
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, se = 0;
    std::string s(text);
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const bool pm = s.find("PM") != std::string::npos, am = s.find("AM") != std::string::npos;
    int a = 0, b = 0, c = 0, n = 0;
    char sep = 0;
    const char* p = s.c_str();
    while (*p == ' ')
        ++p;
    int used = 0;
    bool any = false;
    if (std::sscanf(p, "%d%c%d%*c%d%n", &a, &sep, &b, &c, &used) == 4 && (sep == '/' || sep == '-')) {
        if (sep == '-' || a > 31) {
            y = a, mo = b, d = c;
        } else {
            mo = a, d = b, y = c < 100 ? (c < 30 ? 2000 + c : 1900 + c) : c;
        }
        p += used;
        any = true;
        while (*p == ' ')
            ++p;
    }
    if (*p && std::isdigit(static_cast<unsigned char>(*p))) {
        used = 0;
        n = std::sscanf(p, "%d:%d%n:%d%n", &h, &mi, &used, &se, &used);
        if (n < 2)
            return std::nullopt;
        p += used;
        any = true;
        if (pm && h < 12)
            h += 12;
        if (am && h == 12)
            h = 0;
    }
    // Nothing may follow but AM or PM: a text that is no date is not read as the first day.
    while (*p == ' ')
        ++p;
    if ((pm || am) && (std::strncmp(p, "PM", 2) == 0 || std::strncmp(p, "AM", 2) == 0))
        p += 2;
    while (*p == ' ')
        ++p;
    if (!any || *p)
        return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] + (mo == 2 && leap) || h > 23 || mi > 59 || se > 59 || y < 100 ||
        y > 9999)
        return std::nullopt;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, se);
    return std::string(buf);
}

std::string quoted(std::string_view text, char q)
{
    std::string out(1, q);
    for (char c : text) {
        if (c == q)
            out.push_back(q);
        out.push_back(c);
    }
    out.push_back(q);
    return out;
}

// Whether a token ends an operand of "&": what binds less tightly, at the operand's own depth.
bool endsOperand(const Token& t)
{
    if (t.kind == Token::Raw)
        return true;
    if (t.kind == Token::Punct)
        return t.text == "," || t.text == ";" || t.text == "=" || t.text == "<>" || t.text == "<" || t.text == ">" ||
            t.text == "<=" || t.text == ">=" || t.text == "!=";
    if (t.kind == Token::Word) {
        const std::string u = upper(t.text);
        return u != "NULL" && isKeyword(u);
    }
    return false;
}

std::string join(const std::vector<Token>& tokens, size_t from, size_t to)
{
    std::string s;
    for (size_t i = from; i < to; ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case Token::Name: s += identifier(t.text, Dialect::Sqlite); break;
        case Token::Text: s += quoted(t.text, '\''); break;
        default: s += t.text; break;
        }
    }
    return s;
}

// ---- Access's functions, for the engine (acc_*) and in SQLite's own SQL (Plain) ------------------

// A call of one of Access's functions, its arguments translated.
struct Call {
    std::string name; // as written
    std::vector<std::string> args;
    std::vector<const Token*> single; // the argument's one token, when it is one; else null
    size_t at;
};

[[noreturn]] void refuse(const Call& c, const std::string& why)
{
    throw UntranslatableSql(c.name + " " + why + " in SQLite's own SQL", c.at);
}

void takes(const Call& c, size_t from, size_t to)
{
    if (c.args.size() < from || c.args.size() > to)
        throw UntranslatableSql(
            "the function " + c.name + " takes " +
                (from == to ? std::to_string(from) : std::to_string(from) + " to " + std::to_string(to)) +
                " values, not " + std::to_string(c.args.size()),
            c.at);
}

// form with $1 ... $9 replaced by the arguments.
std::string fill(std::string_view form, const Call& c)
{
    std::string out;
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '$' && i + 1 < form.size() && form[i + 1] >= '1' && form[i + 1] <= '9') {
            const size_t k = size_t(form[++i] - '1');
            out += k < c.args.size() ? c.args[k] : "NULL";
        } else {
            out.push_back(form[i]);
        }
    }
    return out;
}

// The argument's text when it is a text written in the query.
const std::string* textArg(const Call& c, size_t i)
{
    return i < c.single.size() && c.single[i] && c.single[i]->kind == Token::Text ? &c.single[i]->text : nullptr;
}

bool asciiOnly(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// A date argument as SQLite's date functions read it: the text as it is, a number of Access's
// days (from 1899-12-30) as a Julian day; a day before 1899-12-30 (which Access counts
// differently) as Null.
std::string dateArg(const std::string& x)
{
    return "(CASE WHEN typeof(" + x + ") IN ('integer', 'real') THEN CASE WHEN " + x + " >= 0 THEN " + x +
        " + 2415018.5 END ELSE " + x + " END)";
}

std::string part(const char* field, const std::string& date)
{
    return std::string("CAST(strftime('") + field + "', " + date + ") AS INTEGER)";
}

// Half to even, at 1/scale, as the engine's roundEven does it: y = x * scale; the whole part t of y
// and what is left, f, are exact in doubles below 2^52 (above, y is whole already).
std::string roundedWhole(const std::string& y)
{
    const std::string t = "CAST(" + y + " AS INTEGER)", f = "(" + y + " - " + t + ")";
    return "(CASE WHEN abs(" + y + ") >= 4503599627370496.0 THEN " + t + " ELSE " + t + " + CASE WHEN " + f +
        " > 0.5 THEN 1 WHEN " + f + " < -0.5 THEN -1 WHEN " + f + " = 0.5 OR " + f + " = -0.5 THEN " + t +
        " % 2 ELSE 0 END END)";
}

std::string roundedReal(const std::string& x, int places)
{
    if (places == 0)
        return "(CASE WHEN abs(" + x + ") >= 4503599627370496.0 THEN CAST(" + x + " AS REAL) ELSE CAST(" +
            roundedWhole(x) + " AS REAL) END)";
    const std::string scale = "1" + std::string(size_t(places), '0') + ".0";
    const std::string y = "(" + x + " * " + scale + ")";
    return "(CASE WHEN abs(" + y + ") >= 4503599627370496.0 THEN " + x + " * 1.0 ELSE " + roundedWhole(y) + " / " +
        scale + " END)";
}

std::string plainIif(const Call& c)
{
    takes(c, 3, 3);
    return fill("(CASE WHEN $1 THEN $2 ELSE $3 END)", c);
}

std::string plainNz(const Call& c)
{
    takes(c, 1, 2);
    return fill(c.args.size() == 1 ? "ifnull($1, '')" : "ifnull($1, $2)", c);
}

std::string plainSwitch(const Call& c)
{
    if (c.args.empty() || c.args.size() % 2)
        throw UntranslatableSql("Switch needs pairs of a condition and a value", c.at);
    std::string s = "(CASE";
    for (size_t i = 0; i < c.args.size(); i += 2)
        s += " WHEN " + c.args[i] + " THEN " + c.args[i + 1];
    return s + " END)";
}

std::string plainLeft(const Call& c)
{
    takes(c, 2, 2);
    return fill("substr($1, 1, $2)", c);
}

std::string plainRight(const Call& c)
{
    takes(c, 2, 2);
    return fill("substr($1, max(length($1) - $2, 0) + 1)", c);
}

std::string plainMid(const Call& c)
{
    takes(c, 2, 3);
    return fill(c.args.size() == 2 ? "substr($1, $2)" : "substr($1, $2, $3)", c);
}

std::string plainLen(const Call& c)
{
    takes(c, 1, 1);
    return fill("length($1)", c);
}

std::string plainInStr(const Call& c)
{
    takes(c, 2, 3);
    // Access ignores case. SQLite's lower() folds only A to Z, which is enough when the text looked
    // for is written in the query and has no other letter: its letters match A to Z and a to z only.
    const std::string* find = textArg(c, c.args.size() - 1);
    if (!find || !asciiOnly(*find))
        refuse(c,
               "ignores case for every letter, which SQLite's own lower() does only for A to Z: it can be said "
               "only for a text written in the query with no letter beyond A to Z");
    std::string folded = *find;
    for (char& ch : folded)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const std::string f = quoted(folded, '\'');
    if (c.args.size() == 2)
        return "instr(lower(" + c.args[0] + "), " + f + ")";
    if (folded.empty())
        refuse(c, "from a start position, looking for an empty text, has no exact form");
    const std::string found = "instr(substr(lower(" + c.args[1] + "), " + c.args[0] + "), " + f + ")";
    return "(" + found + " + (" + c.args[0] + " - 1) * (" + found + " > 0))";
}

std::string plainCase(const Call& c)
{
    takes(c, 1, 1);
    refuse(c, "changes the case of every letter, which SQLite's own upper() and lower() do only for A to Z");
}

template <const char* Form>
std::string plainOne(const Call& c)
{
    takes(c, 1, 1);
    return fill(Form, c);
}

constexpr char kTrim[] = "trim($1)", kLTrim[] = "ltrim($1)", kRTrim[] = "rtrim($1)",
               kStr[] = "(CASE WHEN substr($1, 1, 1) = '-' THEN '' ELSE ' ' END || $1)",
               kVal[] = "CAST(replace(replace($1, ' ', ''), char(9), '') AS REAL)", kCStr[] = "CAST($1 AS TEXT)",
               kCDbl[] = "CAST($1 AS REAL)", kAbs[] = "abs($1)",
               kInt[] = "(CASE WHEN typeof($1) = 'integer' THEN $1 WHEN abs($1) >= 4503599627370496.0 THEN CAST($1 AS "
                        "REAL) ELSE CAST(CAST($1 AS INTEGER) - ($1 * 1.0 < CAST($1 AS INTEGER)) AS REAL) END)",
               kFix[] = "(CASE WHEN typeof($1) = 'integer' THEN $1 WHEN abs($1) >= 4503599627370496.0 THEN CAST($1 AS "
                        "REAL) ELSE CAST(CAST($1 AS INTEGER) AS REAL) END)";

std::string plainReplace(const Call& c)
{
    takes(c, 3, 3);
    return fill("replace($1, $2, $3)", c);
}

std::string plainWhole(const Call& c)
{
    takes(c, 1, 1);
    return roundedWhole(c.args[0]);
}

std::string plainCCur(const Call& c)
{
    takes(c, 1, 1);
    return roundedReal(c.args[0], 4);
}

std::string plainRound(const Call& c)
{
    takes(c, 1, 2);
    int places = 0;
    if (c.args.size() == 2) {
        const Token* n = c.single[1];
        if (!n || n->kind != Token::Number || n->text.find_first_not_of("0123456789") != std::string::npos ||
            n->text.size() > 2 || std::stoi(n->text) > 15)
            refuse(c, "rounds half to even, which can be said only with its places written in the query (0 to 15)");
        places = std::stoi(n->text);
    }
    return "(CASE WHEN typeof(" + c.args[0] + ") = 'integer' THEN " + c.args[0] + " ELSE " +
        roundedReal(c.args[0], places) + " END)";
}

std::string plainCDate(const Call& c)
{
    takes(c, 1, 1);
    refuse(c, "reads a date as the machine's settings write it, which has no form");
}

std::string plainFormat(const Call& c)
{
    takes(c, 1, 2);
    refuse(c, "writes numbers and dates as the machine's settings say, which has no form");
}

template <char Field>
std::string plainDatePart1(const Call& c)
{
    takes(c, 1, 1);
    const char field[] = {'%', Field, 0};
    return part(field, dateArg(c.args[0]));
}

std::string plainWeekday(const Call& c)
{
    takes(c, 1, 2);
    const std::string w = part("%w", dateArg(c.args[0]));
    if (c.args.size() == 1)
        return "(" + w + " + 1)";
    return "((" + w + " + 8 - ifnull(" + c.args[1] + ", 1)) % 7 + 1)";
}

std::string plainDateSerial(const Call& c)
{
    takes(c, 3, 3);
    const std::string y = "CAST(" + c.args[0] + " AS INTEGER)";
    const std::string year = "(CASE WHEN " + y + " BETWEEN 0 AND 29 THEN " + y + " + 2000 WHEN " + y +
        " BETWEEN 30 AND 99 THEN " + y + " + 1900 ELSE " + y + " END)";
    return "(CASE WHEN " + fill("$1 IS NULL OR $2 IS NULL OR $3 IS NULL", c) +
        " THEN NULL ELSE datetime(printf('%04d-01-01', " + year + "), (CAST(" + c.args[1] +
        " AS INTEGER) - 1) || ' months', (CAST(" + c.args[2] + " AS INTEGER) - 1) || ' days') END)";
}

// DateAdd's, DateDiff's and DatePart's interval, which must be written in the query.
std::string intervalArg(const Call& c)
{
    const std::string* t = textArg(c, 0);
    static const char* const known[] = {"YYYY", "Q", "M", "D", "Y", "W", "WW", "H", "N", "S"};
    std::string u = t ? upper(*t) : std::string();
    if (!t ||
        std::find_if(std::begin(known), std::end(known), [&](const char* k) { return u == k; }) == std::end(known))
        refuse(c,
               "needs its interval written in the query as one of 'yyyy', 'q', 'm', 'd', 'y', 'w', 'ww', 'h', 'n' "
               "and 's'");
    return u;
}

std::string plainDateAdd(const Call& c)
{
    takes(c, 3, 3);
    const std::string iv = intervalArg(c), d = dateArg(c.args[2]), n = "CAST(" + c.args[1] + " AS INTEGER)";
    auto seconds = [&](const char* each) { return "datetime(" + d + ", (" + n + " * " + each + ") || ' seconds')"; };
    if (iv == "D" || iv == "Y" || iv == "W")
        return seconds("86400");
    if (iv == "WW")
        return seconds("604800");
    if (iv == "H")
        return seconds("3600");
    if (iv == "N")
        return seconds("60");
    if (iv == "S")
        return seconds("1");
    // Months: the same day of the month so many months on, or the month's last day where it has
    // fewer; the time of day kept.
    const std::string k = "(" + n + (iv == "YYYY" ? " * 12" : iv == "Q" ? " * 3" : "") + ")";
    const std::string lastDay =
        part("%d", "date(" + d + ", 'start of month', (" + k + " + 1) || ' months', '-1 days')");
    return "datetime(date(" + d + ", 'start of month', " + k + " || ' months'), (min(" + part("%d", d) + ", " +
        lastDay + ") - 1) || ' days', (strftime('%H', " + d + ") * 3600 + strftime('%M', " + d +
        ") * 60 + strftime('%S', " + d + ")) || ' seconds')";
}

std::string plainDateDiff(const Call& c)
{
    takes(c, 3, 4);
    if (c.args.size() == 4)
        refuse(c, "with a first day of the week has no form");
    const std::string iv = intervalArg(c), a = dateArg(c.args[1]), b = dateArg(c.args[2]);
    const std::string days = "CAST(julianday(date(" + b + ")) - julianday(date(" + a + ")) AS INTEGER)";
    auto diff = [&](const char* field) { return part(field, b) + " - " + part(field, a); };
    if (iv == "YYYY")
        return "(" + diff("%Y") + ")";
    if (iv == "Q")
        return "((" + part("%Y", b) + " * 4 + (" + part("%m", b) + " - 1) / 3) - (" + part("%Y", a) + " * 4 + (" +
            part("%m", a) + " - 1) / 3))";
    if (iv == "M")
        return "((" + part("%Y", b) + " * 12 + " + part("%m", b) + ") - (" + part("%Y", a) + " * 12 + " +
            part("%m", a) + "))";
    if (iv == "D" || iv == "Y")
        return days;
    if (iv == "W")
        return "(" + days + " / 7)";
    if (iv == "WW") // Sundays between: weeks from the Sunday on or before each day
        return "((" + days + " - (" + diff("%w") + ")) / 7)";
    const std::string hours = "(" + days + " * 24 + " + diff("%H") + ")";
    if (iv == "H")
        return hours;
    const std::string minutes = "(" + hours + " * 60 + " + diff("%M") + ")";
    if (iv == "N")
        return minutes;
    return "(" + minutes + " * 60 + " + diff("%S") + ")";
}

std::string plainDatePart(const Call& c)
{
    takes(c, 2, 3);
    if (c.args.size() == 3)
        refuse(c, "with a first day of the week has no form");
    const std::string iv = intervalArg(c), d = dateArg(c.args[1]);
    if (iv == "Q")
        return "((" + part("%m", d) + " + 2) / 3)";
    if (iv == "W")
        return "(" + part("%w", d) + " + 1)";
    if (iv == "WW")
        return "((" + part("%j", d) + " + " + part("%w", "strftime('%Y-01-01', " + d + ")") + " - 1) / 7 + 1)";
    static const std::map<std::string, const char*> fields = {{"YYYY", "%Y"}, {"M", "%m"}, {"D", "%d"}, {"Y", "%j"},
                                                              {"H", "%H"},    {"N", "%M"}, {"S", "%S"}};
    return part(fields.at(iv), d);
}

std::string plainDate(const Call& c)
{
    takes(c, 0, 0);
    return "(date('now', 'localtime') || ' 00:00:00')";
}

std::string plainNow(const Call& c)
{
    takes(c, 0, 0);
    return "datetime('now', 'localtime')";
}

using PlainForm = std::string (*)(const Call&);

struct AccessFunction {
    const char* name;
    PlainForm plain; // null: the aggregate of that name, as written in both (on the engine's
                     // connection sum, total and avg are registerAccessFunctions' exact ones)
    std::string engine;
};

// Access's functions that a query may call, with their forms for each target, and the aggregates
// SQLite has under the same name.
const std::map<std::string, AccessFunction>& functions()
{
    static const std::map<std::string, AccessFunction> f = [] {
        const std::pair<const char*, PlainForm> list[] = {
            {"IIF", plainIif},
            {"NZ", plainNz},
            {"SWITCH", plainSwitch},
            {"LEFT", plainLeft},
            {"RIGHT", plainRight},
            {"MID", plainMid},
            {"LEN", plainLen},
            {"INSTR", plainInStr},
            {"UCASE", plainCase},
            {"LCASE", plainCase},
            {"TRIM", plainOne<kTrim>},
            {"LTRIM", plainOne<kLTrim>},
            {"RTRIM", plainOne<kRTrim>},
            {"REPLACE", plainReplace},
            {"STR", plainOne<kStr>},
            {"VAL", plainOne<kVal>},
            {"CSTR", plainOne<kCStr>},
            {"CLNG", plainWhole},
            {"CINT", plainWhole},
            {"CDBL", plainOne<kCDbl>},
            {"CCUR", plainCCur},
            {"CDATE", plainCDate},
            {"INT", plainOne<kInt>},
            {"FIX", plainOne<kFix>},
            {"ROUND", plainRound},
            {"YEAR", plainDatePart1<'Y'>},
            {"MONTH", plainDatePart1<'m'>},
            {"DAY", plainDatePart1<'d'>},
            {"HOUR", plainDatePart1<'H'>},
            {"MINUTE", plainDatePart1<'M'>},
            {"SECOND", plainDatePart1<'S'>},
            {"WEEKDAY", plainWeekday},
            {"DATEADD", plainDateAdd},
            {"DATEDIFF", plainDateDiff},
            {"DATEPART", plainDatePart},
            {"DATESERIAL", plainDateSerial},
            {"DATE", plainDate},
            {"NOW", plainNow},
            {"FORMAT", plainFormat},
            {"ABS", plainOne<kAbs>},
            {"SUM", nullptr},
            {"AVG", nullptr},
            {"COUNT", nullptr},
            {"MIN", nullptr},
            {"MAX", nullptr},
        };
        std::map<std::string, AccessFunction> m;
        for (const auto& [name, plain] : list) {
            AccessFunction a{name, plain, {}};
            if (a.plain) {
                a.engine = "acc_" + std::string(a.name);
                std::transform(a.engine.begin(), a.engine.end(), a.engine.begin(),
                               [](char ch) { return char(std::tolower(static_cast<unsigned char>(ch))); });
            }
            m.emplace(a.name, a);
        }
        return m;
    }();
    return f;
}

// UTF-8 to code points and back (invalid bytes kept as U+FFFD).
std::u32string decode(std::string_view s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + size_t(n) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

std::string encode(std::u32string_view s)
{
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

char32_t fold(char32_t c) { return char32_t(std::towlower(wint_t(c))); }

// Access's Like pattern as a pattern of SQLite's GLOB, which does not ignore case: each letter in
// both its cases. fold is the case-folding of the engine's Like (towlower).
std::string globPattern(std::string_view pattern, size_t at)
{
    auto refuseLike = [&](const std::string& why) {
        throw UntranslatableSql("Like's pattern " + quoted(pattern, '\'') + " " + why, at);
    };
    const std::u32string p = decode(pattern);
    if (p.find(char32_t(0xFFFD)) != std::u32string::npos && encode(p) != pattern)
        refuseLike("is no UTF-8 text");
    auto utf8 = [](char32_t c) { return encode(std::u32string_view(&c, 1)); };
    // The characters that fold as c does: c, its lower and its upper case.
    auto cases = [&](char32_t c) {
        std::vector<char32_t> v{c};
        for (char32_t o : {fold(c), char32_t(std::towupper(wint_t(c)))})
            if (std::find(v.begin(), v.end(), o) == v.end() && fold(o) == fold(c))
                v.push_back(o);
        return v;
    };
    // A set of characters as a GLOB class: "]" first, "-" last, "^" not first.
    auto classOf = [&](std::vector<char32_t> set, bool negate) {
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        std::string body;
        const bool close = std::binary_search(set.begin(), set.end(), U']');
        const bool dash = std::binary_search(set.begin(), set.end(), U'-');
        const bool caret = std::binary_search(set.begin(), set.end(), U'^');
        if (close)
            body += "]";
        for (size_t i = 0; i < set.size();) {
            size_t j = i;
            while (j + 1 < set.size() && set[j + 1] == set[j] + 1)
                ++j;
            auto skip = [](char32_t c) { return c == U']' || c == U'-' || c == U'^'; };
            if (j - i >= 2 && !skip(set[i]) && !skip(set[j]) && !(set[i] < U'-' && set[j] > U'-') &&
                !(set[i] < U']' && set[j] > U']') && !(set[i] < U'^' && set[j] > U'^')) {
                body += utf8(set[i]) + "-" + utf8(set[j]);
            } else {
                for (size_t k = i; k <= j; ++k)
                    if (!skip(set[k]))
                        body += utf8(set[k]);
            }
            i = j + 1;
        }
        if (caret)
            body += "^";
        if (dash)
            body += "-";
        if (!negate && body == "^")
            return std::string("^");
        if (!negate && set.size() == 1 && set[0] != U'*' && set[0] != U'?' && set[0] != U'[')
            return utf8(set[0]);
        return "[" + std::string(negate ? "^" : "") + body + "]";
    };
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c == U'*' || c == U'?') {
            out.push_back(char(c));
        } else if (c == U'#') {
            out += "[0-9]";
        } else if (c == U'[') {
            size_t k = i + 1;
            const bool negate = k < p.size() && p[k] == U'!';
            if (negate)
                ++k;
            const size_t first = k;
            std::vector<std::pair<char32_t, char32_t>> members; // ranges; a character is lo == hi
            for (; k < p.size() && (p[k] != U']' || k == first); ++k) {
                if (k + 2 < p.size() && p[k + 1] == U'-' && p[k + 2] != U']') {
                    members.push_back({p[k], p[k + 2]});
                    k += 2;
                } else {
                    members.push_back({p[k], p[k]});
                }
            }
            if (k >= p.size())
                refuseLike("has a \"[\" that is not closed");
            // The characters the engine's Like takes for these members: those whose folded form
            // is a member's, or within a range between the folded ends.
            std::vector<char32_t> set;
            for (const auto& [lo, hi] : members) {
                if (lo == hi) {
                    for (char32_t o : cases(lo))
                        set.push_back(o);
                    continue;
                }
                if (lo >= 0x80 || hi >= 0x80)
                    refuseLike("has a range beyond the characters of ASCII, whose letters GLOB cannot take in "
                               "both cases");
                for (char32_t x = 0; x < 0x80; ++x)
                    if (fold(x) >= fold(lo) && fold(x) <= fold(hi))
                        set.push_back(x);
            }
            out += classOf(set, negate);
            i = k;
        } else {
            out += classOf(cases(c), false);
        }
    }
    return out;
}

// The operand of a call or of "&" as one term: in parentheses unless it is one token.
std::string term(const std::vector<Token>& tokens, size_t from, size_t to, std::string text)
{
    size_t count = 0;
    for (size_t i = from; i < to; ++i)
        if (tokens[i].kind != Token::Space)
            ++count;
    return count == 1 ? text : "(" + text + ")";
}

std::string trimmed(std::string s)
{
    s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The chain of "&" around tokens[amp] as one token: acc_cat(a, b, c), or for Plain the same said
// with SQLite's own operators (Null only when every operand is Null, as in Access).
void concatenate(std::vector<Token>& tokens, size_t amp, SqlTarget target)
{
    const int d = tokens[amp].depth;
    size_t start = amp;
    while (start > 0 && tokens[start - 1].depth >= d &&
           !(tokens[start - 1].depth == d && endsOperand(tokens[start - 1])))
        --start;
    size_t end = amp;
    std::vector<std::pair<size_t, size_t>> parts;
    size_t partStart = start;
    for (end = start; end < tokens.size(); ++end) {
        const Token& t = tokens[end];
        if (t.depth < d || (t.depth == d && endsOperand(t)))
            break;
        if (t.depth == d && isPunct(t, "&")) {
            parts.push_back({partStart, end});
            partStart = end + 1;
        }
    }
    while (end > amp && tokens[end - 1].kind == Token::Space)
        --end;
    parts.push_back({partStart, end});
    std::vector<std::string> operands;
    for (const auto& [from, to] : parts) {
        std::string operand = trimmed(join(tokens, from, to));
        if (operand.empty())
            throw UntranslatableSql("\"&\" needs a value on each side", tokens[amp].at);
        operands.push_back(target == SqlTarget::Plain ? term(tokens, from, to, operand) : operand);
    }
    std::string call;
    if (target == SqlTarget::Engine) {
        call = "acc_cat(";
        for (size_t k = 0; k < operands.size(); ++k)
            call += (k ? ", " : "") + operands[k];
        call += ")";
    } else {
        std::string allNull, joined;
        for (size_t k = 0; k < operands.size(); ++k) {
            allNull += (k ? " AND " : "") + operands[k] + " IS NULL";
            joined += (k ? " || " : "") + std::string("coalesce(") + operands[k] + ", '')";
        }
        call = "(CASE WHEN " + allNull + " THEN NULL ELSE " + joined + " END)";
    }
    Token merged{Token::Punct, (start < amp && tokens[start].kind == Token::Space ? " " : "") + call, tokens[start].at,
                 d};
    tokens.erase(tokens.begin() + long(start), tokens.begin() + long(end));
    tokens.insert(tokens.begin() + long(start), merged);
}

// a & b & c as acc_cat(a, b, c), innermost chains first.
void rewriteConcatenation(std::vector<Token>& tokens)
{
    for (;;) {
        size_t amp = SIZE_MAX;
        int deepest = -1;
        for (size_t i = 0; i < tokens.size(); ++i)
            if (isPunct(tokens[i], "&") && tokens[i].depth > deepest) {
                deepest = tokens[i].depth;
                amp = i;
            }
        if (amp == SIZE_MAX)
            return;
        concatenate(tokens, amp, SqlTarget::Engine);
    }
}

// The call whose name is tokens[at] as one token of its plain form.
void collapseCall(std::vector<Token>& tokens, size_t at)
{
    const Token name = tokens[at];
    size_t open = at + 1;
    while (tokens[open].kind == Token::Space)
        ++open;
    Call c{name.text, {}, {}, name.at};
    size_t close = open + 1, argStart = open + 1;
    auto endArg = [&](size_t to) {
        std::string text = trimmed(join(tokens, argStart, to));
        const Token* one = nullptr;
        for (size_t k = argStart; k < to; ++k)
            if (tokens[k].kind != Token::Space)
                one = one ? nullptr : &tokens[k];
        if (text.empty() && !(c.args.empty() && isPunct(tokens[to], ")")))
            throw UntranslatableSql("the function " + c.name + " is given an empty value", name.at);
        if (!text.empty()) {
            c.args.push_back(term(tokens, argStart, to, text));
            c.single.push_back(one);
        }
        argStart = to + 1;
    };
    for (; close < tokens.size(); ++close) {
        const Token& t = tokens[close];
        if (t.depth == name.depth && isPunct(t, ")"))
            break;
        if (t.depth == name.depth + 1 && isPunct(t, ","))
            endArg(close);
    }
    if (close >= tokens.size())
        throw UntranslatableSql("the call of " + c.name + " is not closed", name.at);
    endArg(close);
    const std::string plain = functions().at(upper(name.text)).plain(c);
    tokens.erase(tokens.begin() + long(at), tokens.begin() + long(close + 1));
    tokens.insert(tokens.begin() + long(at), Token{Token::Punct, plain, name.at, name.depth});
}

// Plain: every call of Access's functions and every "&" in SQLite's own terms, the innermost first
// (a call's arguments and an operand of "&" are whole when they are rewritten).
void rewritePlain(std::vector<Token>& tokens)
{
    for (;;) {
        size_t best = SIZE_MAX;
        int deepest = -1;
        bool amp = false;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].call && tokens[i].depth + 1 > deepest) {
                best = i;
                deepest = tokens[i].depth + 1;
                amp = false;
            } else if (isPunct(tokens[i], "&") && (tokens[i].depth > deepest || (tokens[i].depth == deepest && !amp))) {
                best = i;
                deepest = tokens[i].depth;
                amp = true;
            }
        }
        if (best == SIZE_MAX)
            return;
        if (amp)
            concatenate(tokens, best, SqlTarget::Plain);
        else
            collapseCall(tokens, best);
    }
}

// A SELECT with TOP while its clauses are read: where each of them starts in the translated tokens.
struct TopSelect {
    bool top = false;
    size_t at = 0;     // TOP's character
    std::string count; // n as written
    bool percent = false;
    bool distinct = false;
    bool unioned = false; // a UNION at this SELECT's level, before or after
    size_t list = 0;      // the first token of the select list
    size_t from = SIZE_MAX, order = SIZE_MAX;
};

Token raw(std::string text, int depth) { return {Token::Raw, std::move(text), 0, depth}; }

// tokens[from, to) split at the commas of depth d, each part without its spaces at either end.
std::vector<std::pair<size_t, size_t>> parts(const std::vector<Token>& tokens, size_t from, size_t to, int d)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = from;
    for (size_t k = from; k <= to; ++k) {
        if (k < to && !(tokens[k].depth == d && isPunct(tokens[k], ",")))
            continue;
        size_t a = start, b = k;
        while (a < b && tokens[a].kind == Token::Space)
            ++a;
        while (b > a && tokens[b - 1].kind == Token::Space)
            --b;
        out.push_back({a, b});
        start = k + 1;
    }
    return out;
}

// Whether two runs of tokens say the same, spaces and the case of names aside.
bool sameTokens(const std::vector<Token>& tokens, std::pair<size_t, size_t> a, std::pair<size_t, size_t> b)
{
    auto step = [&](size_t& i, size_t end) {
        while (i < end && tokens[i].kind == Token::Space)
            ++i;
    };
    size_t i = a.first, j = b.first;
    for (;;) {
        step(i, a.second);
        step(j, b.second);
        if (i == a.second || j == b.second)
            return i == a.second && j == b.second;
        const Token &x = tokens[i++], &y = tokens[j++];
        const bool nx = x.kind == Token::Word || x.kind == Token::Name,
                   ny = y.kind == Token::Word || y.kind == Token::Name;
        if (nx != ny || (nx ? jet::foldName(x.text) != jet::foldName(y.text) : x.kind != y.kind || x.text != y.text))
            return false;
    }
}

// The end of a SELECT with TOP n [PERCENT], at depth d, whose tokens are out[s.list, end): what to
// add there so that it gives Access's rows. Without ORDER BY, the first n rows (LIMIT n). With it,
// every row that ties with the last of those on the ORDER BY's values, as Access gives them: the
// LIMIT counts the rows whose rank in that order is within n, ranked over the same rows (after
// DISTINCT, GROUP BY, HAVING), so that the result keeps its columns. n PERCENT is n percent of the
// rows, a part of a row counted as a whole one.
std::vector<Token> topLimit(const std::vector<Token>& out, const TopSelect& s, size_t end, int d)
{
    const std::string& n = s.count;
    std::string scaled, scale = "100"; // n percent of c rows is c * scaled / scale
    if (s.percent) {
        const size_t dot = n.find('.');
        if (n.find_first_not_of("0123456789.") != std::string::npos || n.find('.', dot + 1) != std::string::npos ||
            dot + 1 == n.size())
            throw UntranslatableSql("TOP n PERCENT needs a number written with digits", s.at);
        scaled = n.substr(0, dot) + (dot == std::string::npos ? "" : n.substr(dot + 1));
        scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size() - 1));
        if (dot != std::string::npos)
            scale.append(n.size() - dot - 1, '0');
    } else if (n.find_first_not_of("0123456789") != std::string::npos) {
        throw UntranslatableSql("TOP needs a whole number", s.at);
    }
    auto trimEnd = [&](size_t from, size_t to) {
        while (to > from && out[to - 1].kind == Token::Space)
            --to;
        return to;
    };
    const size_t listEnd = trimEnd(s.list, std::min({s.from, s.order, end}));
    const size_t restStart = std::min({s.from, s.order, end});
    const size_t restEnd = trimEnd(restStart, std::min(s.order, end));
    auto copy = [&](std::vector<Token>& to, size_t from, size_t upTo) {
        to.insert(to.end(), out.begin() + long(from), out.begin() + long(upTo));
    };
    // SELECT [DISTINCT] keys, the select list and the rest of the SELECT: its rows as TOP counts them.
    auto rows = [&](std::vector<Token>& to, const std::vector<std::pair<size_t, size_t>>& keys) {
        to.push_back(raw(s.distinct ? "SELECT DISTINCT " : "SELECT ", d));
        for (size_t k = 0; k < keys.size(); ++k) {
            const bool one = keys[k].second == keys[k].first + 1;
            if (!one)
                to.push_back(raw("(", d));
            copy(to, keys[k].first, keys[k].second);
            to.push_back(raw((one ? "" : ")") + std::string(" AS \"top_key") + std::to_string(k + 1) + "\", ", d));
        }
        copy(to, s.list, listEnd);
        if (restStart < restEnd)
            to.push_back(raw(" ", d));
        copy(to, restStart, restEnd);
    };
    std::vector<Token> limit;
    if (s.order == SIZE_MAX || s.order >= end) {
        if (!s.percent)
            return {raw(" LIMIT " + n, d)};
        limit.push_back(
            raw(" LIMIT (SELECT (count(*) * " + scaled + " + " + scale + " - 1) / " + scale + " FROM (", d));
        rows(limit, {});
        limit.push_back(raw("))", d));
        return limit;
    }

    // The select list's columns: what each says, and the name AS gives it.
    struct Item {
        std::pair<size_t, size_t> expr;
        std::string alias;
        bool star;
    };
    std::vector<Item> items;
    for (const auto& [a, b] : parts(out, s.list, listEnd, d)) {
        Item item{{a, b}, {}, b > a && isPunct(out[b - 1], "*")};
        for (size_t k = a; k < b; ++k)
            if (out[k].depth == d && isWord(out[k], "AS")) {
                size_t e = k;
                while (e > a && out[e - 1].kind == Token::Space)
                    --e;
                item.expr = {a, e};
                for (size_t m = k + 1; m < b; ++m)
                    if (out[m].kind != Token::Space)
                        item.alias = out[m].text;
            }
        items.push_back(item);
    }
    // The ORDER BY's keys, each as what it says in the FROM's terms: a column's name or position
    // in the select list stands for that column's value (as SQLite sorts by it).
    size_t by = s.order + 1;
    while (by < end && !isWord(out[by], "BY"))
        ++by;
    std::vector<std::pair<size_t, size_t>> keys;
    std::vector<std::string> directions;
    for (auto [a, b] : parts(out, by + 1, end, d)) {
        std::string direction;
        if (b > a && out[b - 1].depth == d && (isWord(out[b - 1], "DESC") || isWord(out[b - 1], "ASC"))) {
            direction = " " + upper(out[b - 1].text);
            --b;
            while (b > a && out[b - 1].kind == Token::Space)
                --b;
        }
        if (a == b)
            throw UntranslatableSql("an ORDER BY with TOP has an empty key", s.at);
        const Item* named = nullptr;
        if (b == a + 1 && out[a].kind == Token::Number) {
            const std::string& p = out[a].text;
            const size_t position = p.find_first_not_of("0123456789") == std::string::npos ? std::stoul(p) : 0;
            if (position < 1 || position > items.size() || items[position - 1].star)
                throw UntranslatableSql("ORDER BY " + p + " with TOP names no column of the select list", s.at);
            named = &items[position - 1];
        } else if (b == a + 1 && (out[a].kind == Token::Word || out[a].kind == Token::Name)) {
            for (const Item& item : items)
                if (!named && !item.alias.empty() && jet::foldName(item.alias) == jet::foldName(out[a].text))
                    named = &item;
        }
        if (!named && s.distinct) {
            // Access ranks the distinct rows: a key must be one of their columns.
            for (const Item& item : items)
                if (!named && !item.star && sameTokens(out, item.expr, {a, b}))
                    named = &item;
            if (!named)
                throw UntranslatableSql("TOP with DISTINCT is ordered by a value that is not one of the columns", s.at);
        }
        keys.push_back(named ? named->expr : std::pair{a, b});
        directions.push_back(direction);
    }
    limit.push_back(raw(" LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY ", d));
    std::string order;
    for (size_t k = 0; k < keys.size(); ++k)
        order += (k ? ", \"top_key" : "\"top_key") + std::to_string(k + 1) + "\"" + directions[k];
    limit.push_back(raw(order + ") AS r" + (s.percent ? ", count(*) OVER () AS c" : "") + " FROM (", d));
    rows(limit, keys);
    limit.push_back(raw(")) WHERE " + (s.percent ? "(r - 1) * " + scale + " < c * " + scaled : "r <= " + n) + ")", d));
    return limit;
}

} // namespace

std::string parameterName(std::string_view declared)
{
    std::string n = ":";
    for (char c : declared)
        n.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return n;
}

std::optional<std::string> accessDateText(std::string_view text) { return dateLiteral(text); }

TranslatedSql translateAccessSql(std::string_view accessSql, SqlTarget target,
                                 const std::vector<std::string>& undeclared)
{
    std::vector<Token> tokens = tokenize(accessSql);
    TranslatedSql result;
    std::set<std::string> named; // folded
    auto reads = [&](const std::string& name) {
        if (named.insert(jet::foldName(name)).second)
            result.names.push_back(name);
    };
    auto next = [&](size_t i) {
        while (i < tokens.size() && tokens[i].kind == Token::Space)
            ++i;
        return i;
    };

    // PARAMETERS name type, ...;
    size_t i = next(0);
    std::map<std::string, std::string> params; // folded name -> bound name
    if (i < tokens.size() && isWord(tokens[i], "PARAMETERS")) {
        size_t k = i + 1;
        std::vector<std::string> words;
        bool bracketed = false;
        std::string name;
        auto endItem = [&] {
            if (!bracketed && words.size() >= 2) {
                words.pop_back(); // the type
                name.clear();
                for (const std::string& w : words)
                    name += (name.empty() ? "" : " ") + w;
            }
            if (!name.empty()) {
                result.parameters.push_back(name);
                params[jet::foldName(name)] = parameterName(name);
            }
            words.clear();
            name.clear();
            bracketed = false;
        };
        for (; k < tokens.size() && !isPunct(tokens[k], ";"); ++k) {
            const Token& t = tokens[k];
            if (t.kind == Token::Name && words.empty() && name.empty()) {
                name = t.text;
                bracketed = true;
            } else if (t.kind == Token::Word) {
                words.push_back(t.text);
            } else if (isPunct(t, ",")) {
                endItem();
            }
        }
        endItem();
        if (k >= tokens.size())
            throw UntranslatableSql("the PARAMETERS clause does not end with \";\"", tokens[i].at);
        tokens.erase(tokens.begin(), tokens.begin() + long(next(k + 1)));
    }
    for (const std::string& name : undeclared)
        if (params.try_emplace(jet::foldName(name), parameterName(name)).second)
            result.parameters.push_back(name);

    i = next(0);
    if (i >= tokens.size())
        throw UntranslatableSql("the query has no SQL", 1);
    const std::string first = upper(tokens[i].text);
    if (first == "TRANSFORM")
        throw UntranslatableSql("a crosstab query (TRANSFORM ... PIVOT) cannot be run as SQLite SQL", tokens[i].at);
    if (first == "INSERT" || first == "UPDATE" || first == "DELETE")
        throw UntranslatableSql("an action query (" + first + ") is not run: only select queries are", tokens[i].at);
    if (first != "SELECT" && !isPunct(tokens[i], "("))
        throw UntranslatableSql("only select queries can be run, not one starting with " + tokens[i].text,
                                tokens[i].at);

    std::map<int, TopSelect> selects; // depth -> the SELECT being read there
    std::vector<Token> out;
    auto endSelect = [&](int depth) {
        auto it = selects.find(depth);
        if (it == selects.end())
            return;
        if (it->second.top) {
            const std::vector<Token> limit = topLimit(out, it->second, out.size(), depth);
            out.insert(out.end(), limit.begin(), limit.end());
        }
        selects.erase(it);
    };
    for (i = 0; i < tokens.size(); ++i) {
        Token t = tokens[i];
        if (isPunct(t, "("))
            selects.erase(t.depth + 1);
        if (isPunct(t, ")"))
            endSelect(t.depth + 1);
        if (t.kind == Token::Punct && t.text == ";") {
            endSelect(t.depth);
            const size_t rest = next(i + 1);
            if (rest < tokens.size())
                throw UntranslatableSql("only one statement can be run", tokens[rest].at);
            break;
        }
        if (t.kind == Token::Word) {
            const std::string u = upper(t.text);
            const size_t after = next(i + 1);
            const bool call = after < tokens.size() && isPunct(tokens[after], "(");
            const bool member = i > 0 && isPunct(tokens[i - 1], ".");
            if (member) {
                out.push_back(asName(t));
                continue;
            }
            if (u == "DISTINCTROW") {
                if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::Space)
                    ++i;
                continue;
            }
            TopSelect& select = selects[t.depth];
            if (u == "SELECT")
                select = [&] {
                    TopSelect fresh;
                    fresh.unioned = select.unioned;
                    return fresh;
                }();
            if (u == "DISTINCT" && !select.top && select.from == SIZE_MAX)
                select.distinct = true;
            if (u == "FROM" && select.from == SIZE_MAX)
                select.from = out.size();
            if (u == "ORDER" && select.order == SIZE_MAX)
                select.order = out.size();
            if ((u == "UNION" && select.top) || (u == "TOP" && select.unioned))
                throw UntranslatableSql("TOP in one SELECT of a UNION cannot be run as SQLite SQL",
                                        u == "TOP" ? t.at : select.at);
            if (u == "UNION")
                select.unioned = true;
            if (u == "TOP") {
                const size_t n = next(i + 1);
                if (n >= tokens.size() || tokens[n].kind != Token::Number)
                    throw UntranslatableSql("TOP needs a number", t.at);
                const size_t pc = next(n + 1);
                select.top = true;
                select.at = t.at;
                select.count = tokens[n].text;
                select.percent = pc < tokens.size() && isWord(tokens[pc], "PERCENT");
                i = select.percent ? pc : n;
                if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::Space)
                    ++i;
                select.list = out.size();
                continue;
            }
            if (u == "INTO" && t.depth == 0 && first == "SELECT")
                throw UntranslatableSql("a make-table query (SELECT ... INTO) is not run: only select queries are",
                                        t.at);
            if (u == "TRUE" || u == "YES") {
                out.push_back({Token::Number, "1", t.at, t.depth});
                continue;
            }
            if (u == "FALSE" || u == "NO") {
                out.push_back({Token::Number, "0", t.at, t.depth});
                continue;
            }
            if (u == "LIKE" && target == SqlTarget::Plain) {
                // GLOB with the pattern made to ignore case; only a pattern written in the query.
                const size_t n = next(i + 1);
                const size_t after = n < tokens.size() ? next(n + 1) : n;
                if (n >= tokens.size() || tokens[n].kind != Token::Text ||
                    (after < tokens.size() && tokens[after].kind == Token::Punct && !isPunct(tokens[after], ")") &&
                     !isPunct(tokens[after], ",") && !isPunct(tokens[after], ";")))
                    throw UntranslatableSql("Like with a pattern that is not one text written in the query cannot be "
                                            "said in SQLite's own SQL",
                                            t.at);
                out.push_back({Token::Word, "GLOB", t.at, t.depth});
                out.push_back({Token::Space, " ", t.at, t.depth});
                out.push_back({Token::Text, globPattern(tokens[n].text, tokens[n].at), tokens[n].at, tokens[n].depth});
                i = n;
                continue;
            }
            if (u == "LIKE") {
                out.push_back({Token::Word, "MATCH", t.at, t.depth});
                continue;
            }
            if (u == "MOD") {
                out.push_back({Token::Punct, "%", t.at, t.depth});
                continue;
            }
            // LEFT and RIGHT are joins too, but a join is never followed by "(".
            if (call && (!isKeyword(u) || u == "LEFT" || u == "RIGHT")) {
                auto f = functions().find(u);
                if (f == functions().end())
                    throw UntranslatableSql("the function " + t.text +
                                                " is not one Access's SQL has here (a function of "
                                                "the database's own code cannot be run)",
                                            t.at);
                if (!f->second.plain)
                    out.push_back(t); // SQLite's own aggregate
                else if (target == SqlTarget::Engine)
                    out.push_back({Token::Word, f->second.engine, t.at, t.depth});
                else
                    out.push_back({Token::Word, t.text, t.at, t.depth, true});
                continue;
            }
            // A parameter may be named without brackets when its name is one word.
            const bool qualified = after < tokens.size() && isPunct(tokens[after], ".");
            if (auto p = params.find(jet::foldName(t.text));
                !call && !qualified && !isKeyword(u) && p != params.end()) {
                out.push_back({Token::Punct, p->second, t.at, t.depth});
                continue;
            }
            if (!isKeyword(u))
                reads(t.text);
            out.push_back(call ? t : asName(t));
            continue;
        }
        if (t.kind == Token::Name) {
            const bool member =
                (i > 0 && isPunct(tokens[i - 1], ".")) || (i + 1 < tokens.size() && isPunct(tokens[i + 1], "."));
            auto p = params.find(jet::foldName(t.text));
            if (!member && p != params.end()) {
                out.push_back({Token::Punct, p->second, t.at, t.depth});
                continue;
            }
            reads(t.text);
        }
        if (t.kind == Token::Date) {
            auto d = dateLiteral(t.text);
            if (!d)
                throw UntranslatableSql("#" + t.text + "# is no date", t.at);
            out.push_back({Token::Text, *d, t.at, t.depth});
            continue;
        }
        if (t.kind == Token::Punct && (t.text == "!" || t.text == "\\"))
            throw UntranslatableSql(t.text == "!" ? "a reference to a form or report (!) cannot be run"
                                                  : "integer division (\\) cannot be run as SQLite SQL",
                                    t.at);
        out.push_back(t);
    }
    endSelect(0);
    if (target == SqlTarget::Plain)
        rewritePlain(out);
    else
        rewriteConcatenation(out);
    result.sql = join(out, 0, out.size());
    return result;
}

std::vector<size_t> dependencyOrder(const std::vector<std::string>& names,
                                    const std::vector<std::vector<std::string>>& reads, std::vector<size_t>* circular)
{
    std::map<std::string, size_t> index; // folded name -> query
    for (size_t i = 0; i < names.size(); ++i)
        index.emplace(jet::foldName(names[i]), i);
    enum State : uint8_t { Unseen, Open, Done, Circular };
    std::vector<State> state(names.size(), Unseen);
    std::vector<size_t> order;
    // Depth first, without recursion: a query is done once every query it reads is.
    for (size_t root = 0; root < names.size(); ++root) {
        if (state[root] != Unseen)
            continue;
        std::vector<std::pair<size_t, size_t>> stack{{root, 0}}; // query, its next read to follow
        state[root] = Open;
        while (!stack.empty()) {
            const size_t q = stack.back().first;
            size_t& k = stack.back().second;
            if (q < reads.size() && k < reads[q].size()) {
                const auto it = index.find(jet::foldName(reads[q][k++]));
                if (it == index.end())
                    continue; // a table
                const size_t r = it->second;
                if (state[r] == Unseen) {
                    state[r] = Open;
                    stack.push_back({r, 0});
                } else if (state[r] == Open) {
                    // A circle: every query on the stack from r on.
                    bool in = false;
                    for (const auto& entry : stack) {
                        in = in || entry.first == r;
                        if (in)
                            state[entry.first] = Circular;
                    }
                } else if (state[r] == Circular) {
                    state[q] = Circular;
                }
                continue;
            }
            stack.pop_back();
            if (state[q] == Open) {
                state[q] = Done;
                order.push_back(q);
            } else if (!stack.empty()) {
                state[stack.back().first] = Circular; // it reads a query that cannot be ordered
            }
        }
    }
    if (circular) {
        circular->clear();
        for (size_t i = 0; i < names.size(); ++i)
            if (state[i] == Circular)
                circular->push_back(i);
    }
    return order;
}

// ---- the functions -----------------------------------------------------------------------------------

namespace {

using Args = sqlite3_value**;

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

std::string textOf(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string(p, size_t(sqlite3_value_bytes(v))) : std::string();
}

void resultText(sqlite3_context* ctx, const std::string& s)
{
    sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Access rounds halves to even.
double roundEven(double x, int places)
{
    const double scale = std::pow(10.0, places);
    const double y = x * scale;
    double r = std::nearbyint(y); // the default rounding mode rounds halves to even
    if (std::fabs(y - std::trunc(y)) != 0.5)
        r = std::round(y);
    return r / scale;
}

// A date argument: the text the tables hold dates in, or days since 1899-12-30.
std::optional<DateSeconds> dateOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return dateToSeconds(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const std::string s = textOf(v);
        if (auto iso = isoDateToSeconds(s))
            return iso;
        if (auto lit = dateLiteral(s))
            return isoDateToSeconds(*lit);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::string dateText(DateSeconds s)
{
    const CivilTime t = civilFromSeconds(s);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

void resultDate(sqlite3_context* ctx, std::optional<DateSeconds> s)
{
    if (!s)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, dateText(*s));
}

void fail(sqlite3_context* ctx, const char* message) { sqlite3_result_error(ctx, message, -1); }

int weekdayOf(DateSeconds s)
{
    // 1899-12-30 was a Saturday; Access counts Sunday as 1.
    const int64_t days = (s >= 0 ? s / 86400 : (s - 86399) / 86400);
    return int(((days % 7) + 7 + 6) % 7) + 1;
}

int daysInMonth(int y, int m)
{
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : d[m - 1];
}

// DateSerial's arithmetic: months and days past their ends carry into the next.
std::optional<DateSeconds> serial(int64_t y, int64_t m, int64_t d, int64_t seconds = 0)
{
    y += (m - 1) / 12;
    m = (m - 1) % 12;
    if (m < 0) {
        m += 12;
        --y;
    }
    ++m;
    if (y < 100 || y > 9999)
        return std::nullopt;
    const DateSeconds base = secondsFromCivil(int(y), int(m), 1);
    return base + (d - 1) * 86400 + seconds;
}

struct Interval {
    enum Kind { Year, Quarter, Month, Day, Week, CalendarWeek, Hour, Minute, Second, DayOfYear, Weekday } kind;
};

std::optional<Interval> intervalOf(const std::string& s)
{
    std::string u = upper(s);
    static const std::map<std::string, Interval::Kind> m = {
        {"YYYY", Interval::Year},   {"Q", Interval::Quarter}, {"M", Interval::Month},         {"D", Interval::Day},
        {"Y", Interval::DayOfYear}, {"W", Interval::Weekday}, {"WW", Interval::CalendarWeek}, {"H", Interval::Hour},
        {"N", Interval::Minute},    {"S", Interval::Second}};
    auto it = m.find(u);
    if (it == m.end())
        return std::nullopt;
    return Interval{it->second};
}

// Access's Like: * any run, ? one character, # one digit, [abc] [a-z] [!a-z] one of (or none of)
// them; case ignored.
bool like(std::u32string_view p, std::u32string_view s)
{
    size_t pi = 0, si = 0, starP = SIZE_MAX, starS = 0;
    auto one = [&](size_t& at, char32_t c) -> int { // 1 match, 0 no match, -1 bad pattern
        const char32_t pc = p[at];
        if (pc == '?') {
            ++at;
            return 1;
        }
        if (pc == '#') {
            ++at;
            return c >= '0' && c <= '9';
        }
        if (pc == '[') {
            size_t k = at + 1;
            bool negate = k < p.size() && p[k] == '!';
            if (negate)
                ++k;
            bool found = false;
            const size_t first = k;
            for (; k < p.size() && (p[k] != ']' || k == first); ++k) {
                if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
                    if (fold(c) >= fold(p[k]) && fold(c) <= fold(p[k + 2]))
                        found = true;
                    k += 2;
                } else if (fold(c) == fold(p[k])) {
                    found = true;
                }
            }
            if (k >= p.size())
                return -1;
            at = k + 1;
            return found != negate;
        }
        ++at;
        return fold(pc) == fold(c);
    };
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = ++pi;
            starS = si;
            continue;
        }
        if (pi < p.size()) {
            size_t at = pi;
            const int r = one(at, s[si]);
            if (r < 0)
                return false;
            if (r) {
                pi = at;
                ++si;
                continue;
            }
        }
        if (starP == SIZE_MAX)
            return false;
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

// Format's patterns: the named ones and those of digits and of dates.
std::optional<std::string> format(sqlite3_value* v, const std::string& pattern)
{
    const std::string u = upper(pattern);
    if (u == "YES/NO" || u == "TRUE/FALSE" || u == "ON/OFF") {
        const bool b = sqlite3_value_double(v) != 0;
        const size_t slash = pattern.find('/');
        return b ? pattern.substr(0, slash) : pattern.substr(slash + 1);
    }
    const bool numeric = sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT;
    if (u == "FIXED" || u == "STANDARD" || u == "PERCENT" || u == "GENERAL NUMBER") {
        double x = sqlite3_value_double(v);
        char buf[64];
        if (u == "GENERAL NUMBER")
            std::snprintf(buf, sizeof buf, "%.15g", x);
        else if (u == "PERCENT")
            std::snprintf(buf, sizeof buf, "%.2f%%", roundEven(x * 100, 2));
        else
            std::snprintf(buf, sizeof buf, "%.2f", roundEven(x, 2));
        std::string s = buf;
        if (u == "STANDARD") {
            const size_t dot = s.find('.');
            for (long k = long(dot) - 3; k > (s[0] == '-' ? 1 : 0); k -= 3)
                s.insert(size_t(k), ",");
        }
        return s;
    }
    if (pattern.find_first_of("0#") != std::string::npos && pattern.find_first_not_of("0#,.%") == std::string::npos) {
        double x = sqlite3_value_double(v);
        if (pattern.back() == '%')
            x *= 100;
        const size_t dot = pattern.find('.');
        const int places = dot == std::string::npos ? 0
                                                    : int(std::count_if(pattern.begin() + long(dot), pattern.end(),
                                                                        [](char c) { return c == '0' || c == '#'; }));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", places, roundEven(x, places));
        std::string s = buf;
        if (pattern.find(',') != std::string::npos) {
            const size_t d = s.find('.') == std::string::npos ? s.size() : s.find('.');
            for (long k = long(d) - 3; k > (s[0] == '-' ? 1 : 0); k -= 3)
                s.insert(size_t(k), ",");
        }
        if (dot != std::string::npos && pattern.find('0', dot) == std::string::npos) {
            while (!s.empty() && s.back() == '0')
                s.pop_back();
            if (!s.empty() && s.back() == '.')
                s.pop_back();
        }
        if (pattern.back() == '%')
            s += '%';
        return s;
    }
    (void)numeric;
    const auto when = dateOf(v);
    if (!when)
        return std::nullopt;
    const CivilTime t = civilFromSeconds(*when);
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    std::string p = pattern;
    if (u == "SHORT DATE")
        p = "m/d/yyyy";
    else if (u == "LONG DATE")
        p = "dddd, mmmm d, yyyy";
    else if (u == "MEDIUM DATE")
        p = "d-mmm-yy";
    else if (u == "SHORT TIME")
        p = "hh:nn";
    else if (u == "LONG TIME")
        p = "h:nn:ss AM/PM";
    else if (u == "GENERAL DATE")
        p = t.hour || t.minute || t.second ? "m/d/yyyy h:nn:ss AM/PM" : "m/d/yyyy";
    const bool twelve = upper(p).find("AM/PM") != std::string::npos;
    std::string out;
    for (size_t k = 0; k < p.size();) {
        auto take = [&](std::string_view tok) {
            if (upper(std::string_view(p).substr(k, tok.size())) == tok) {
                k += tok.size();
                return true;
            }
            return false;
        };
        char buf[24];
        const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
        if (take("YYYY"))
            std::snprintf(buf, sizeof buf, "%04d", t.year), out += buf;
        else if (take("YY"))
            std::snprintf(buf, sizeof buf, "%02d", t.year % 100), out += buf;
        else if (take("MMMM"))
            out += months[t.month - 1];
        else if (take("MMM"))
            out += std::string(months[t.month - 1]).substr(0, 3);
        else if (take("MM"))
            std::snprintf(buf, sizeof buf, "%02d", t.month), out += buf;
        else if (take("M"))
            out += std::to_string(t.month);
        else if (take("DDDD"))
            out += days[weekdayOf(*when) - 1];
        else if (take("DDD"))
            out += std::string(days[weekdayOf(*when) - 1]).substr(0, 3);
        else if (take("DD"))
            std::snprintf(buf, sizeof buf, "%02d", t.day), out += buf;
        else if (take("D"))
            out += std::to_string(t.day);
        else if (take("HH"))
            std::snprintf(buf, sizeof buf, "%02d", twelve ? hour12 : t.hour), out += buf;
        else if (take("H"))
            out += std::to_string(twelve ? hour12 : t.hour);
        else if (take("NN"))
            std::snprintf(buf, sizeof buf, "%02d", t.minute), out += buf;
        else if (take("N"))
            out += std::to_string(t.minute);
        else if (take("SS"))
            std::snprintf(buf, sizeof buf, "%02d", t.second), out += buf;
        else if (take("S"))
            out += std::to_string(t.second);
        else if (take("AM/PM"))
            out += t.hour < 12 ? "AM" : "PM";
        else if (std::isalpha(static_cast<unsigned char>(p[k])))
            return std::nullopt;
        else
            out += p[k++];
    }
    return out;
}

#define FN(name) void name(sqlite3_context* ctx, int argc, Args argv)

// Null as empty text, but Null & Null is Null, as in Access.
FN(fnCat)
{
    std::string s;
    bool any = false;
    for (int i = 0; i < argc; ++i)
        if (!isNull(argv[i])) {
            s += textOf(argv[i]);
            any = true;
        }
    if (!any)
        return sqlite3_result_null(ctx);
    resultText(ctx, s);
}

FN(fnIif)
{
    (void)argc;
    const bool c = !isNull(argv[0]) && sqlite3_value_double(argv[0]) != 0;
    sqlite3_result_value(ctx, argv[c ? 1 : 2]);
}

FN(fnNz)
{
    if (!isNull(argv[0]))
        sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, argv[1]);
    else
        resultText(ctx, "");
}

FN(fnSwitch)
{
    if (argc % 2)
        return fail(ctx, "Switch needs pairs of a condition and a value");
    for (int i = 0; i < argc; i += 2)
        if (!isNull(argv[i]) && sqlite3_value_double(argv[i]) != 0)
            return sqlite3_result_value(ctx, argv[i + 1]);
    sqlite3_result_null(ctx);
}

// Left, Right, Mid, Len, InStr, UCase, LCase, Trim, LTrim, RTrim: on characters, Null gives Null.
FN(fnText)
{
    const auto op = reinterpret_cast<intptr_t>(sqlite3_user_data(ctx));
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i]))
            return sqlite3_result_null(ctx);
    enum { Left, Right, Mid, Len, InStr, UCase, LCase, Trim, LTrim, RTrim };
    if (op == InStr) {
        int64_t start = 1;
        int a = 0;
        if (argc == 3) {
            start = sqlite3_value_int64(argv[0]);
            a = 1;
        }
        if (start < 1)
            return fail(ctx, "InStr's start must be 1 or more");
        std::u32string s = decode(textOf(argv[a])), f = decode(textOf(argv[a + 1]));
        for (char32_t& c : s)
            c = fold(c);
        for (char32_t& c : f)
            c = fold(c);
        if (size_t(start) > s.size() + 1)
            return sqlite3_result_int(ctx, 0);
        const size_t at = s.find(f, size_t(start - 1));
        return sqlite3_result_int64(ctx, at == std::u32string::npos ? 0 : int64_t(at) + 1);
    }
    std::u32string s = decode(textOf(argv[0]));
    auto count = [&](int i) -> int64_t { return sqlite3_value_int64(argv[i]); };
    switch (op) {
    case Left:
    case Right: {
        const int64_t n = count(1);
        if (n < 0)
            return fail(ctx, "a length cannot be negative");
        const size_t k = std::min<size_t>(size_t(n), s.size());
        return resultText(ctx, encode(op == Left ? s.substr(0, k) : s.substr(s.size() - k)));
    }
    case Mid: {
        const int64_t start = count(1);
        if (start < 1)
            return fail(ctx, "Mid's start must be 1 or more");
        if (size_t(start) > s.size())
            return resultText(ctx, "");
        const int64_t n = argc > 2 ? count(2) : int64_t(s.size());
        if (n < 0)
            return fail(ctx, "a length cannot be negative");
        return resultText(ctx, encode(s.substr(size_t(start - 1), size_t(n))));
    }
    case Len: return sqlite3_result_int64(ctx, int64_t(s.size()));
    case UCase:
        for (char32_t& c : s)
            c = char32_t(std::towupper(wint_t(c)));
        return resultText(ctx, encode(s));
    case LCase:
        for (char32_t& c : s)
            c = fold(c);
        return resultText(ctx, encode(s));
    default: {
        size_t b = 0, e = s.size();
        if (op != RTrim)
            while (b < e && s[b] == ' ')
                ++b;
        if (op != LTrim)
            while (e > b && s[e - 1] == ' ')
                --e;
        return resultText(ctx, encode(s.substr(b, e - b)));
    }
    }
}

FN(fnReplace)
{
    (void)argc;
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const std::string s = textOf(argv[0]), f = textOf(argv[1]), r = textOf(argv[2]);
    if (f.empty())
        return resultText(ctx, s);
    std::string out;
    for (size_t i = 0;;) {
        const size_t at = s.find(f, i);
        if (at == std::string::npos) {
            out += s.substr(i);
            break;
        }
        out += s.substr(i, at - i) + r;
        i = at + f.size();
    }
    resultText(ctx, out);
}

// Str, Val, CStr and the numbers: Null gives Null, but a conversion of Null fails as in Access.
FN(fnNumber)
{
    const auto op = reinterpret_cast<intptr_t>(sqlite3_user_data(ctx));
    enum { Str, Val, CStr, CLng, CInt, CDbl, CCur, Int, Fix, Round, Abs };
    if (isNull(argv[0])) {
        if (op == CStr || op == CLng || op == CInt || op == CDbl || op == CCur)
            return fail(ctx, "Invalid use of Null");
        return sqlite3_result_null(ctx);
    }
    if (op == Val) {
        std::string s = textOf(argv[0]);
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; }), s.end());
        char* end = nullptr;
        const double x = std::strtod(s.c_str(), &end);
        return sqlite3_result_double(ctx, end == s.c_str() ? 0.0 : x);
    }
    if (op == Str || op == CStr) {
        std::string s = textOf(argv[0]);
        if (op == Str && !s.empty() && s[0] != '-')
            s = " " + s;
        return resultText(ctx, s);
    }
    const int type = sqlite3_value_numeric_type(argv[0]);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        return fail(ctx, "Type mismatch");
    const double x = sqlite3_value_double(argv[0]);
    switch (op) {
    case CLng:
    case CInt: {
        const double r = roundEven(x, 0);
        if ((op == CInt && (r < -32768 || r > 32767)) || (op == CLng && (r < -2147483648.0 || r > 2147483647.0)))
            return fail(ctx, "Overflow");
        return sqlite3_result_int64(ctx, int64_t(r));
    }
    case CDbl: return sqlite3_result_double(ctx, x);
    case CCur: return sqlite3_result_double(ctx, roundEven(x, 4));
    case Int:
    case Fix:
        if (type == SQLITE_INTEGER)
            return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return sqlite3_result_double(ctx, op == Int ? std::floor(x) : std::trunc(x));
    case Abs:
        if (type == SQLITE_INTEGER)
            return sqlite3_result_int64(ctx, std::llabs(sqlite3_value_int64(argv[0])));
        return sqlite3_result_double(ctx, std::fabs(x));
    case Round: {
        const int places = argc > 1 ? int(sqlite3_value_int64(argv[1])) : 0;
        if (places < 0 || places > 15)
            return fail(ctx, "Round's places must be 0 to 15");
        if (type == SQLITE_INTEGER)
            return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return sqlite3_result_double(ctx, roundEven(x, places));
    }
    }
    sqlite3_result_null(ctx);
}

FN(fnCDate)
{
    (void)argc;
    if (isNull(argv[0]))
        return fail(ctx, "Invalid use of Null");
    const auto d = dateOf(argv[0]);
    if (!d)
        return fail(ctx, "Type mismatch");
    resultDate(ctx, d);
}

// Year, Month, Day, Hour, Minute, Second, Weekday.
FN(fnDatePart1)
{
    const auto op = reinterpret_cast<intptr_t>(sqlite3_user_data(ctx));
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const auto d = dateOf(argv[0]);
    if (!d)
        return fail(ctx, "Type mismatch");
    const CivilTime t = civilFromSeconds(*d);
    const int first = argc > 1 && !isNull(argv[1]) ? int(sqlite3_value_int64(argv[1])) : 1;
    const int values[] = {t.year, t.month, t.day, t.hour, t.minute, t.second, (weekdayOf(*d) - first + 7) % 7 + 1};
    sqlite3_result_int(ctx, values[op]);
}

FN(fnDateSerial)
{
    (void)argc;
    for (int i = 0; i < 3; ++i)
        if (isNull(argv[i]))
            return sqlite3_result_null(ctx);
    int64_t y = sqlite3_value_int64(argv[0]);
    if (y >= 0 && y < 30)
        y += 2000;
    else if (y >= 30 && y < 100)
        y += 1900;
    resultDate(ctx, serial(y, sqlite3_value_int64(argv[1]), sqlite3_value_int64(argv[2])));
}

FN(fnDateAdd)
{
    (void)argc;
    if (isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    const auto iv = intervalOf(textOf(argv[0]));
    const auto d = dateOf(argv[2]);
    if (!iv || !d)
        return fail(ctx, !iv ? "DateAdd: unknown interval" : "Type mismatch");
    const int64_t n = int64_t(std::trunc(sqlite3_value_double(argv[1])));
    const CivilTime t = civilFromSeconds(*d);
    const int64_t tod = t.hour * 3600 + t.minute * 60 + t.second;
    auto months = [&](int64_t m) -> std::optional<DateSeconds> {
        int64_t total = int64_t(t.year) * 12 + (t.month - 1) + m;
        const int64_t y = total / 12, mo = total % 12 + 1;
        if (y < 100 || y > 9999)
            return std::nullopt;
        const int day = std::min(t.day, daysInMonth(int(y), int(mo)));
        return secondsFromCivil(int(y), int(mo), day) + tod;
    };
    std::optional<DateSeconds> r;
    switch (iv->kind) {
    case Interval::Year: r = months(n * 12); break;
    case Interval::Quarter: r = months(n * 3); break;
    case Interval::Month: r = months(n); break;
    case Interval::Day:
    case Interval::DayOfYear:
    case Interval::Weekday: r = *d + n * 86400; break;
    case Interval::Week:
    case Interval::CalendarWeek: r = *d + n * 7 * 86400; break;
    case Interval::Hour: r = *d + n * 3600; break;
    case Interval::Minute: r = *d + n * 60; break;
    case Interval::Second: r = *d + n; break;
    }
    resultDate(ctx, r);
}

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

FN(fnDateDiff)
{
    (void)argc;
    if (isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    const auto iv = intervalOf(textOf(argv[0]));
    const auto a = dateOf(argv[1]), b = dateOf(argv[2]);
    if (!iv || !a || !b)
        return fail(ctx, !iv ? "DateDiff: unknown interval" : "Type mismatch");
    const CivilTime x = civilFromSeconds(*a), y = civilFromSeconds(*b);
    int64_t r = 0;
    switch (iv->kind) {
    case Interval::Year: r = y.year - x.year; break;
    case Interval::Quarter: r = (y.year * 4 + (y.month - 1) / 3) - (x.year * 4 + (x.month - 1) / 3); break;
    case Interval::Month: r = (y.year * 12 + y.month) - (x.year * 12 + x.month); break;
    case Interval::Day:
    case Interval::DayOfYear: r = floorDiv(*b, 86400) - floorDiv(*a, 86400); break;
    case Interval::Weekday: r = (floorDiv(*b, 86400) - floorDiv(*a, 86400)) / 7; break;
    case Interval::CalendarWeek: {
        // Sundays between: weeks counted from the Sunday on or before each day.
        const int64_t da = floorDiv(*a, 86400) - (weekdayOf(*a) - 1), db = floorDiv(*b, 86400) - (weekdayOf(*b) - 1);
        r = (db - da) / 7;
        break;
    }
    case Interval::Week: r = (floorDiv(*b, 86400) - floorDiv(*a, 86400)) / 7; break;
    case Interval::Hour: r = floorDiv(*b, 3600) - floorDiv(*a, 3600); break;
    case Interval::Minute: r = floorDiv(*b, 60) - floorDiv(*a, 60); break;
    case Interval::Second: r = *b - *a; break;
    }
    sqlite3_result_int64(ctx, r);
}

FN(fnDatePart)
{
    (void)argc;
    if (isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const auto iv = intervalOf(textOf(argv[0]));
    const auto d = dateOf(argv[1]);
    if (!iv || !d)
        return fail(ctx, !iv ? "DatePart: unknown interval" : "Type mismatch");
    const CivilTime t = civilFromSeconds(*d);
    int64_t r = 0;
    const int64_t dayOfYear = floorDiv(*d, 86400) - floorDiv(secondsFromCivil(t.year, 1, 1), 86400) + 1;
    switch (iv->kind) {
    case Interval::Year: r = t.year; break;
    case Interval::Quarter: r = (t.month - 1) / 3 + 1; break;
    case Interval::Month: r = t.month; break;
    case Interval::Day: r = t.day; break;
    case Interval::DayOfYear: r = dayOfYear; break;
    case Interval::Weekday: r = weekdayOf(*d); break;
    case Interval::Week:
    case Interval::CalendarWeek: {
        const int jan1 = weekdayOf(secondsFromCivil(t.year, 1, 1));
        r = (dayOfYear + jan1 - 2) / 7 + 1;
        break;
    }
    case Interval::Hour: r = t.hour; break;
    case Interval::Minute: r = t.minute; break;
    case Interval::Second: r = t.second; break;
    }
    sqlite3_result_int64(ctx, r);
}

FN(fnNow)
{
    (void)argc;
    (void)argv;
    const auto op = reinterpret_cast<intptr_t>(sqlite3_user_data(ctx));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const DateSeconds s = secondsFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                           op ? local.tm_hour : 0, op ? local.tm_min : 0, op ? local.tm_sec : 0);
    resultDate(ctx, s);
}

FN(fnFormat)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    if (argc < 2 || isNull(argv[1]))
        return resultText(ctx, textOf(argv[0]));
    const auto s = format(argv[0], textOf(argv[1]));
    if (!s)
        return fail(ctx, ("Format: the pattern \"" + textOf(argv[1]) + "\" cannot be applied here").c_str());
    resultText(ctx, *s);
}

// x MATCH pattern calls match(pattern, x).
FN(fnMatch)
{
    (void)argc;
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, like(decode(textOf(argv[0])), decode(textOf(argv[1]))) ? 1 : 0);
}

#undef FN

// ---- sum(), total() and avg(), exact for amounts ----------------------------------------------------
//
// Access adds Currency values exactly, to four places; SQLite's sum(), total() and avg() add doubles,
// so that ten times 0.1 is 0.9999999999999999. The engine's are these instead: while every value is
// an amount, a number that is a decimal of at most 15 significant digits and at most four places
// (as SqliteValue.h hands amounts over: an INTEGER, or a REAL that shows as the decimal), they keep
// the sum exactly, in ten-thousandths, and give the double nearest to the exact sum or mean (sum()
// of integers only an INTEGER, an overflow of 64 bits SQLite's error). Beside it they keep the sum
// SQLite's own would make, which they give where a value is no such amount (a Double's third, a
// text): doubles added in order, integers added exactly while they fit 64 bits.

using Wide = __int128;
using UWide = unsigned __int128;

struct SumState {
    int64_t count = 0;     // the values that are not NULL
    int64_t inexact = 0;   // of them, those that are no amount
    bool outgrown = false; // the exact sum left 128 bits: it is not kept from then on
    Wide exact = 0;        // the amounts' sum in ten-thousandths
    // SQLite's own sum
    double real = 0;
    int64_t integer = 0;
    bool approximate = false, overflow = false;
};

// d as an amount, in ten-thousandths; false when it is none.
bool tenThousandths(double d, Wide& out)
{
    if (!std::isfinite(d))
        return false;
    const double scaled = d * 10000.0;
    if (std::fabs(scaled) < 1e15) {
        // d is the double nearest to the decimal r / 10^4 if to any of at most four places: d * 10^4
        // is within a quarter of r, and r / 10^4 is rounded once.
        const double r = std::nearbyint(scaled);
        if (r / 10000.0 != d)
            return false;
        out = Wide(int64_t(r));
        return true;
    }
    if (std::fabs(d) >= 1e30)
        return false;
    // Its 15 significant digits, which read back as d when it is such a decimal.
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, d, std::chars_format::scientific, 14);
    if (written.ec != std::errc())
        return false;
    double back = 0;
    if (std::from_chars(text, written.ptr, back).ec != std::errc() || back != d)
        return false;
    // [-]D.DDDDDDDDDDDDDDe[+-]XX: the digits as a whole number, times 10 to the power exponent - 14.
    const char* at = text;
    const bool negative = *at == '-';
    at += negative;
    int64_t digits = 0;
    for (; *at != 'e'; ++at)
        if (*at != '.')
            digits = digits * 10 + (*at - '0');
    int power = std::atoi(at + 1) - 14 + 4; // of ten-thousandths
    for (; power < 0 && digits % 10 == 0; ++power)
        digits /= 10;
    if (power < 0)
        return false; // more than four places
    Wide v = digits;
    for (; power > 0; --power)
        v *= 10;
    out = negative ? -v : v;
    return true;
}

// The double nearest to num / den (den > 0): its decimal digits, exact or ended by a digit that
// stands for the rest, read as a double, which rounds them once.
double nearestDouble(Wide num, Wide den)
{
    const bool negative = num < 0;
    const UWide n = negative ? UWide(0) - UWide(num) : UWide(num), d = UWide(den);
    UWide whole = n / d, rest = n % d;
    std::string text;
    do {
        text.push_back(char('0' + int(whole % 10)));
        whole /= 10;
    } while (whole);
    std::reverse(text.begin(), text.end());
    size_t significant = text == "0" ? 0 : text.size();
    if (rest) {
        // Enough digits that a tie between two doubles is met exactly or not at all: the exact
        // quotient's binary fraction, when it ends, has fewer than 130 digits.
        text.push_back('.');
        while (rest && significant < 130) {
            rest *= 10;
            const int digit = int(rest / d);
            rest %= d;
            text.push_back(char('0' + digit));
            significant += significant || digit;
        }
        if (rest)
            text.push_back('1');
    }
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    return negative ? -v : v;
}

enum SumKind : intptr_t { kSum, kTotal, kAvg };

void sumAdd(sqlite3_context* ctx, sqlite3_value* value, int sign)
{
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    const bool number = sqlite3_value_type(value) == SQLITE_INTEGER || sqlite3_value_type(value) == SQLITE_FLOAT;
    const int type = sqlite3_value_numeric_type(value); // a text that reads as a number is one
    if (type == SQLITE_NULL)
        return;
    s->count += sign;
    Wide amount = 0;
    bool isAmount = false;
    if (type == SQLITE_INTEGER) {
        const int64_t i = sqlite3_value_int64(value);
        s->real += sign * double(i);
        // A window's row that leaves is taken off again.
        if (!s->approximate && !s->overflow &&
            (sign > 0 ? __builtin_add_overflow(s->integer, i, &s->integer)
                      : __builtin_sub_overflow(s->integer, i, &s->integer)))
            s->approximate = s->overflow = true;
        isAmount = number;
        amount = Wide(i) * 10000;
    } else {
        const double d = sqlite3_value_double(value);
        s->real += sign * d;
        if (sign > 0)
            s->approximate = true;
        isAmount = number && tenThousandths(d, amount);
    }
    if (!isAmount)
        s->inexact += sign;
    else if (!s->outgrown && __builtin_add_overflow(s->exact, sign * amount, &s->exact))
        s->outgrown = true;
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) { sumAdd(ctx, argv[0], 1); }
void sumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) { sumAdd(ctx, argv[0], -1); }

void sumResult(sqlite3_context* ctx)
{
    const auto kind = SumKind(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
    const auto* s = static_cast<const SumState*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || s->count <= 0) {
        if (kind == kTotal)
            sqlite3_result_double(ctx, 0.0);
        else
            sqlite3_result_null(ctx);
        return;
    }
    const bool exact = s->inexact == 0 && !s->outgrown;
    if (kind == kSum) {
        if (s->overflow)
            return sqlite3_result_error(ctx, "integer overflow", -1);
        if (!s->approximate)
            return sqlite3_result_int64(ctx, s->integer);
    }
    if (exact)
        return sqlite3_result_double(ctx, nearestDouble(s->exact, kind == kAvg ? Wide(10000) * s->count : 10000));
    sqlite3_result_double(ctx, kind == kAvg ? s->real / double(s->count) : s->real);
}

} // namespace

void registerAccessFunctions(sqlite3* db)
{
    using F = void (*)(sqlite3_context*, int, sqlite3_value**);
    struct Def {
        const char* name;
        int args;
        F fn;
        intptr_t op;
        bool deterministic = true;
    };
    const Def defs[] = {
        {"acc_cat", -1, fnCat, 0},
        {"acc_iif", 3, fnIif, 0},
        {"acc_nz", 1, fnNz, 0},
        {"acc_nz", 2, fnNz, 0},
        {"acc_switch", -1, fnSwitch, 0},
        {"acc_left", 2, fnText, 0},
        {"acc_right", 2, fnText, 1},
        {"acc_mid", 2, fnText, 2},
        {"acc_mid", 3, fnText, 2},
        {"acc_len", 1, fnText, 3},
        {"acc_instr", 2, fnText, 4},
        {"acc_instr", 3, fnText, 4},
        {"acc_ucase", 1, fnText, 5},
        {"acc_lcase", 1, fnText, 6},
        {"acc_trim", 1, fnText, 7},
        {"acc_ltrim", 1, fnText, 8},
        {"acc_rtrim", 1, fnText, 9},
        {"acc_replace", 3, fnReplace, 0},
        {"acc_str", 1, fnNumber, 0},
        {"acc_val", 1, fnNumber, 1},
        {"acc_cstr", 1, fnNumber, 2},
        {"acc_clng", 1, fnNumber, 3},
        {"acc_cint", 1, fnNumber, 4},
        {"acc_cdbl", 1, fnNumber, 5},
        {"acc_ccur", 1, fnNumber, 6},
        {"acc_int", 1, fnNumber, 7},
        {"acc_fix", 1, fnNumber, 8},
        {"acc_round", 1, fnNumber, 9},
        {"acc_round", 2, fnNumber, 9},
        {"acc_abs", 1, fnNumber, 10},
        {"acc_cdate", 1, fnCDate, 0},
        {"acc_year", 1, fnDatePart1, 0},
        {"acc_month", 1, fnDatePart1, 1},
        {"acc_day", 1, fnDatePart1, 2},
        {"acc_hour", 1, fnDatePart1, 3},
        {"acc_minute", 1, fnDatePart1, 4},
        {"acc_second", 1, fnDatePart1, 5},
        {"acc_weekday", 1, fnDatePart1, 6},
        {"acc_weekday", 2, fnDatePart1, 6},
        {"acc_dateserial", 3, fnDateSerial, 0},
        {"acc_dateadd", 3, fnDateAdd, 0},
        {"acc_datediff", 3, fnDateDiff, 0},
        {"acc_datediff", 4, fnDateDiff, 0},
        {"acc_datepart", 2, fnDatePart, 0},
        {"acc_datepart", 3, fnDatePart, 0},
        {"acc_date", 0, fnNow, 0, false},
        {"acc_now", 0, fnNow, 1, false},
        {"acc_format", 1, fnFormat, 0},
        {"acc_format", 2, fnFormat, 0},
        {"match", 2, fnMatch, 0},
    };
    for (const Def& d : defs)
        sqlite3_create_function_v2(db, d.name, d.args,
                                   SQLITE_UTF8 | SQLITE_INNOCUOUS | (d.deterministic ? SQLITE_DETERMINISTIC : 0),
                                   reinterpret_cast<void*>(d.op), d.fn, nullptr, nullptr, nullptr);
    // Over SQLite's own of these names (a function of the application's comes first), as window
    // functions too.
    for (const auto& [name, kind] : {std::pair{"sum", kSum}, {"total", kTotal}, {"avg", kAvg}})
        sqlite3_create_window_function(db, name, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC,
                                       reinterpret_cast<void*>(kind), sumStep, sumResult, sumResult, sumInverse,
                                       nullptr);
}

} // namespace ado::sql
