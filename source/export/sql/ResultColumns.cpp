// SPDX-License-Identifier: MIT
#include "export/sql/ResultColumns.h"

#include "export/sql/SqlSchema.h"
#include "export/sql/SqliteValue.h"

#include "jet/Jet.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>

namespace ado::sql {

namespace {

// ---- the select list of a statement -----------------------------------------------------------------
//
// SQLite tells which table column a result column is (its origin), but not what an expression
// calls nor how the statement wrote a column's table. Both are read from the statement's text: the
// first SELECT's list, split at its commas, each item with its alias, the table it names and the
// function it calls, and the rest of the statement from its FROM on. Texts, quoted names and
// comments are skipped as SQLite's tokenizer skips them.

struct Token {
    enum Kind : uint8_t { Word, Name, Literal, Sign };
    Kind kind = Sign;
    size_t at = 0, end = 0;
    std::string value; // a Word or Name: the name without its quotes; a Sign: its character
};

bool same(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool wordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || uint8_t(c) >= 0x80;
}

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t e = s.find("*/", i + 2);
            i = e == std::string_view::npos ? s.size() : e + 2;
        } else if (c == '"' || c == '`' || c == '[' || c == '\'') {
            const char close = c == '[' ? ']' : c;
            Token t;
            t.kind = c == '\'' ? Token::Literal : Token::Name;
            t.at = i++;
            for (; i < s.size(); ++i) {
                if (s[i] == close) {
                    if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                        t.value.push_back(close);
                        ++i;
                        continue;
                    }
                    break;
                }
                t.value.push_back(s[i]);
            }
            i = std::min(i + 1, s.size());
            t.end = i;
            out.push_back(std::move(t));
        } else if (wordChar(c)) {
            Token t;
            t.at = i;
            const bool number = std::isdigit(static_cast<unsigned char>(c));
            while (i < s.size() && (wordChar(s[i]) || (number && s[i] == '.')))
                ++i;
            t.end = i;
            t.kind = number ? Token::Literal : Token::Word;
            t.value = std::string(s.substr(t.at, i - t.at));
            out.push_back(std::move(t));
        } else {
            Token t;
            t.at = i;
            t.end = ++i;
            t.value = std::string(1, c);
            out.push_back(std::move(t));
        }
    }
    return out;
}

bool isSign(const Token& t, char c) { return t.kind == Token::Sign && t.value[0] == c; }
bool isWord(const Token& t, std::string_view w) { return t.kind == Token::Word && same(t.value, w); }
bool isName(const Token& t) { return t.kind == Token::Name || t.kind == Token::Word; }

struct Item {
    enum Form : uint8_t { Star, TableStar, Column, Call, Other };
    Form form = Other;
    std::string text;      // as written, its alias left out
    std::string qualifier; // TableStar and Column: the table as written; else empty
    std::string column;    // Column: the column's name
    std::string alias;     // AS x
    std::string call;      // Call: the function's name, in lower case
    std::string argument;  // Call of one argument: its text
};

struct SelectList {
    std::vector<Item> items;
    std::string rest; // from FROM (or what follows the list) to the end
};

// A column reference of tokens [b, e): name or table.name.
bool columnReference(const std::vector<Token>& t, size_t b, size_t e, std::string* qualifier, std::string* column)
{
    if (e - b == 1 && isName(t[b])) {
        *column = t[b].value;
        return true;
    }
    if (e - b == 3 && isName(t[b]) && isSign(t[b + 1], '.') && isName(t[b + 2])) {
        *qualifier = t[b].value;
        *column = t[b + 2].value;
        return true;
    }
    return false;
}

Item item(std::string_view sql, const std::vector<Token>& t, size_t b, size_t e)
{
    Item it;
    if (e - b >= 3 && isWord(t[e - 2], "AS") && isName(t[e - 1])) {
        it.alias = t[e - 1].value;
        e -= 2;
    }
    if (e <= b)
        return it;
    it.text = std::string(sql.substr(t[b].at, t[e - 1].end - t[b].at));
    if (e - b == 1 && isSign(t[b], '*')) {
        it.form = Item::Star;
    } else if (e - b == 3 && isName(t[b]) && isSign(t[b + 1], '.') && isSign(t[b + 2], '*')) {
        it.form = Item::TableStar;
        it.qualifier = t[b].value;
    } else if (columnReference(t, b, e, &it.qualifier, &it.column)) {
        it.form = Item::Column;
    } else if (e - b >= 3 && t[b].kind == Token::Word && isSign(t[b + 1], '(') && isSign(t[e - 1], ')')) {
        // The call must span the item: its parenthesis closes at the end.
        int depth = 0;
        size_t close = 0, commas = 0;
        for (size_t k = b + 1; k < e; ++k) {
            if (isSign(t[k], '('))
                ++depth;
            else if (isSign(t[k], ')') && --depth == 0) {
                close = k;
                break;
            } else if (depth == 1 && isSign(t[k], ','))
                ++commas;
        }
        if (close == e - 1) {
            it.form = Item::Call;
            it.call = t[b].value;
            std::transform(it.call.begin(), it.call.end(), it.call.begin(),
                           [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
            if (commas == 0 && close > b + 2)
                it.argument = std::string(sql.substr(t[b + 2].at, t[close - 1].end - t[b + 2].at));
        }
    }
    return it;
}

std::optional<SelectList> selectList(std::string_view sql)
{
    const std::vector<Token> t = tokenize(sql);
    if (t.empty() || !isWord(t[0], "SELECT"))
        return std::nullopt;
    size_t k = 1;
    if (k < t.size() && (isWord(t[k], "DISTINCT") || isWord(t[k], "ALL")))
        ++k;
    static constexpr std::string_view kEnds[] = {"FROM",  "WHERE", "GROUP",  "HAVING",    "ORDER",
                                                 "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW"};
    SelectList out;
    int depth = 0;
    size_t begin = k;
    for (; k <= t.size(); ++k) {
        const bool atEnd = k == t.size() ||
            (depth == 0 && t[k].kind == Token::Word &&
             std::any_of(std::begin(kEnds), std::end(kEnds), [&](std::string_view w) { return same(t[k].value, w); }));
        if (atEnd || (depth == 0 && isSign(t[k], ','))) {
            if (k == begin)
                return std::nullopt;
            out.items.push_back(item(sql, t, begin, k));
            begin = k + 1;
            if (atEnd) {
                if (k < t.size())
                    out.rest = std::string(sql.substr(t[k].at));
                return out;
            }
            continue;
        }
        if (isSign(t[k], '('))
            ++depth;
        else if (isSign(t[k], ')'))
            --depth;
    }
    return out;
}

// The SELECT a view was defined by: what follows "CREATE [TEMP] VIEW name AS".
std::string viewSelect(std::string_view create)
{
    const std::vector<Token> t = tokenize(create);
    for (size_t k = 0; k + 1 < t.size(); ++k)
        if (isWord(t[k], "AS") && k >= 2)
            return std::string(create.substr(t[k + 1].at));
    return {};
}

// ---- kinds ----------------------------------------------------------------------------------------

struct Kind {
    jet::ColumnType type = jet::ColumnType::Memo;
    uint16_t size = 0;
    uint8_t precision = 0, scale = 0;
    int valueScale = 0; // fromSqlite's scale
};

Kind kindOf(const jet::Column& c)
{
    Kind k;
    k.type = c.type;
    k.size = c.size;
    k.precision = c.precision;
    k.scale = c.scale;
    k.valueScale = c.type == jet::ColumnType::Numeric && c.calculated ? -1 : c.scale;
    return k;
}

Kind kindOf(jet::ColumnType t)
{
    Kind k;
    k.type = t;
    if (t == jet::ColumnType::Money) {
        k.precision = 19;
        k.scale = 4;
        k.valueScale = 4;
    }
    return k;
}

constexpr int kDeepest = 8; // views that read views, at most

std::optional<Kind> columnKind(const Query& q, int i, const Item* it, const std::string& rest, int depth);

// The kinds of a statement's columns, by name (SQLite's), for a query that reads it as a view.
std::optional<Kind> viewColumnKind(QueryEngine& engine, const std::string& view, const std::string& column, int depth)
{
    const std::string select = viewSelect(engine.viewSql(view));
    if (select.empty())
        return std::nullopt;
    try {
        Query v = engine.prepare(select);
        const auto list = selectList(select);
        const int n = v.columnCount();
        for (int i = 0; i < n; ++i) {
            if (!same(v.columnName(i), column))
                continue;
            // Only an item that is one column lines up with its result column here.
            const Item* it = nullptr;
            if (list && list->items.size() == size_t(n))
                it = &list->items[size_t(i)];
            return columnKind(v, i, it, list ? list->rest : std::string(), depth + 1);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The kind of a one-column statement "SELECT argument rest".
std::optional<Kind> argumentKind(const Query& q, const std::string& argument, const std::string& rest, int depth)
{
    const std::string sql = "SELECT " + argument + " " + rest;
    try {
        Query probe = q.owner().prepare(sql);
        const auto list = selectList(sql);
        const Item* it = list && list->items.size() == 1 ? &list->items[0] : nullptr;
        if (probe.columnCount() == 1)
            return columnKind(probe, 0, it, rest, depth + 1);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// What a column's values are, where that is known; nothing for an expression of no clear kind.
std::optional<Kind> columnKind(const Query& q, int i, const Item* it, const std::string& rest, int depth)
{
    if (depth > kDeepest)
        return std::nullopt;
    const std::string table = q.originTable(i);
    if (!table.empty())
        if (const jet::Column* c = q.owner().fileColumn(table, q.originColumn(i)))
            return kindOf(*c);
    if (const auto def = sqliteColumnDef(q.columnType(i))) {
        Kind k = kindOf(def->type);
        k.precision = uint8_t(def->precision);
        k.scale = uint8_t(def->scale);
        k.valueScale = def->calculated ? -1 : def->scale;
        return k;
    }
    if (!it)
        return std::nullopt;
    if (it->form == Item::Column && !it->qualifier.empty())
        return viewColumnKind(q.owner(), it->qualifier, it->column, depth);
    if (it->form != Item::Call)
        return std::nullopt;
    static const std::map<std::string, jet::ColumnType, std::less<>> kByFunction = {
        {"acc_cdate", jet::ColumnType::DateTime},   {"acc_dateserial", jet::ColumnType::DateTime},
        {"acc_dateadd", jet::ColumnType::DateTime}, {"acc_date", jet::ColumnType::DateTime},
        {"acc_now", jet::ColumnType::DateTime},     {"acc_ccur", jet::ColumnType::Money},
    };
    if (const auto f = kByFunction.find(it->call); f != kByFunction.end())
        return kindOf(f->second);
    const bool extreme = it->call == "min" || it->call == "max", total = it->call == "sum" || it->call == "avg";
    if ((!extreme && !total) || it->argument.empty())
        return std::nullopt;
    const auto arg = argumentKind(q, it->argument, rest, depth);
    if (!arg)
        return std::nullopt;
    if (extreme)
        return arg;
    if (arg->type == jet::ColumnType::Money)
        return kindOf(jet::ColumnType::Money);
    return std::nullopt;
}

jet::ColumnType valueKind(const jet::Value& v)
{
    switch (v.kind) {
    case jet::Value::Kind::Int: return jet::ColumnType::BigInt;
    case jet::Value::Kind::Double: return jet::ColumnType::Double;
    case jet::Value::Kind::Binary: return jet::ColumnType::Ole;
    default: return jet::ColumnType::Memo;
    }
}

// The items lined up with the result columns, a * and a table.* each as many as it gives; empty
// when they cannot be.
std::vector<const Item*> lineUp(const Query& q, const SelectList& list)
{
    const auto n = size_t(q.columnCount());
    std::vector<const Item*> out;
    for (const Item& it : list.items) {
        size_t count = 1;
        if (it.form == Item::Star || it.form == Item::TableStar) {
            try {
                count = size_t(q.owner().prepare("SELECT " + it.text + " " + list.rest).columnCount());
            } catch (const std::exception&) {
                return {};
            }
        }
        out.insert(out.end(), count, &it);
    }
    if (out.size() != n)
        return {};
    return out;
}

std::string folded(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    return s;
}

} // namespace

std::vector<ResultColumn> resultColumns(const Query& query, const std::vector<jet::Value>* first)
{
    const int n = query.columnCount();
    const auto list = selectList(query.sql());
    const std::vector<const Item*> items = list ? lineUp(query, *list) : std::vector<const Item*>();
    const std::string rest = list ? list->rest : std::string();
    std::vector<ResultColumn> out;
    std::vector<std::string> qualifiers;
    std::vector<bool> plain; // a table's column by its own name, which may take its table's
    for (int i = 0; i < n; ++i) {
        const Item* it = items.empty() ? nullptr : items[size_t(i)];
        ResultColumn c;
        c.field.name = query.columnName(i);
        if (const auto k = columnKind(query, i, it, rest, 0)) {
            c.typed = true;
            c.scale = k->valueScale;
            c.field.column = k->type;
            c.field.size = k->size;
            c.field.precision = k->precision;
            c.field.scale = k->scale;
        } else {
            c.field.column = valueKind(first ? (*first)[size_t(i)] : jet::Value{});
        }
        c.field.type = adoType(c.field.column);
        const std::string origin = query.originColumn(i);
        if (it) {
            plain.push_back(it->alias.empty() &&
                            (it->form == Item::Column || it->form == Item::Star || it->form == Item::TableStar));
            qualifiers.push_back(it->form == Item::Column || it->form == Item::TableStar ? it->qualifier
                                                                                         : std::string());
        } else {
            plain.push_back(!origin.empty() && same(origin, c.field.name));
            qualifiers.emplace_back();
        }
        if (qualifiers.back().empty() && plain.back())
            qualifiers.back() = query.originTable(i);
        out.push_back(std::move(c));
    }
    std::map<std::string, int> uses;
    for (const ResultColumn& c : out)
        ++uses[folded(c.field.name)];
    for (size_t i = 0; i < out.size(); ++i)
        if (plain[i] && !qualifiers[i].empty() && uses[folded(out[i].field.name)] > 1)
            out[i].field.name = qualifiers[i] + "." + out[i].field.name;
    return out;
}

jet::Value resultValue(const ResultColumn& column, const jet::Value& sqlite, std::string& store)
{
    return column.typed ? fromSqlite(sqlite, column.field.column, column.scale, store) : sqlite;
}

} // namespace ado::sql
