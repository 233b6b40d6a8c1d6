// SPDX-License-Identifier: MIT
// Saved queries: MSysQueries' rows taken apart, and their SQL put together as Access shows it.
#include "jet/Queries.h"

#include "jet/Internal.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

namespace jet {

const char* queryKindName(QueryKind kind)
{
    switch (kind) {
    case QueryKind::Select: return "select";
    case QueryKind::MakeTable: return "make-table";
    case QueryKind::Append: return "append";
    case QueryKind::Update: return "update";
    case QueryKind::Delete: return "delete";
    case QueryKind::Crosstab: return "crosstab";
    case QueryKind::DataDefinition: return "data-definition";
    case QueryKind::PassThrough: return "pass-through";
    case QueryKind::Union: return "union";
    case QueryKind::Unknown: break;
    }
    return "unknown";
}

bool hiddenQueryName(std::string_view name)
{
    return name.size() >= 4 && name[0] == '~' && foldNameChar(name[1]) == 's' && foldNameChar(name[2]) == 'q' &&
        name[3] == '_';
}

std::string sqlName(std::string_view name)
{
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        return std::string(name);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    return plain ? std::string(name) : "[" + std::string(name) + "]";
}

std::string maskPasswords(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // One part, up to the next ";" outside braces: KEY=VALUE, or a word such as "ODBC".
        size_t eq = std::string_view::npos, k = i;
        while (k < s.size() && s[k] != ';' && s[k] != '=')
            ++k;
        if (k < s.size() && s[k] == '=')
            eq = k;
        if (eq == std::string_view::npos) {
            out.append(s.substr(i, k - i));
            if (k < s.size())
                out.push_back(';');
            i = k + 1;
            continue;
        }
        size_t end = eq + 1;
        if (end < s.size() && s[end] == '{') {
            // A value in braces may hold ";"; "}}" stands for "}".
            ++end;
            while (end < s.size()) {
                if (s[end] == '}') {
                    if (end + 1 < s.size() && s[end + 1] == '}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        }
        while (end < s.size() && s[end] != ';')
            ++end;
        std::string key = foldName(s.substr(i, eq - i));
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        out.append(s.substr(i, eq + 1 - i));
        if (key == "pwd" || key == "password")
            out += "\xE2\x80\xA6"; // …
        else
            out.append(s.substr(eq + 1, end - eq - 1));
        if (end < s.size())
            out.push_back(';');
        i = end + 1;
    }
    return out;
}

namespace {

namespace qr = queryrow;

const std::string& text(const std::optional<std::string>& s)
{
    static const std::string none;
    return s ? *s : none;
}

// The name SQL gives a parameter's type code.
const char* parameterTypeName(int type)
{
    switch (type) {
    case 0: return "Value";
    case int(ColumnType::Boolean): return "Bit";
    case int(ColumnType::Byte): return "Byte";
    case int(ColumnType::Int): return "Short";
    case int(ColumnType::Long): return "Long";
    case int(ColumnType::Money): return "Currency";
    case int(ColumnType::Float): return "IEEESingle";
    case int(ColumnType::Double): return "IEEEDouble";
    case int(ColumnType::DateTime): return "DateTime";
    case int(ColumnType::Binary): return "Binary";
    case int(ColumnType::Text): return "Text";
    case int(ColumnType::Ole): return "LongBinary";
    case int(ColumnType::Memo): return "LongText";
    case int(ColumnType::Guid): return "Guid";
    case int(ColumnType::Numeric): return "Decimal";
    case int(ColumnType::BigInt): return "BigInt";
    default: return nullptr;
    }
}

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            s += separator;
        s += items[i];
    }
    return s;
}

std::string quotedPath(std::string_view path)
{
    std::string s = "'";
    for (char c : path) {
        s.push_back(c);
        if (c == '\'')
            s.push_back('\'');
    }
    return s + "'";
}

// " IN 'path' [type]", or nothing.
std::string inClause(const QueryDatabase& db)
{
    if (!db.given)
        return {};
    std::string s = " IN " + quotedPath(db.path);
    if (!db.type.empty())
        s += " [" + db.type + "]";
    return s;
}

std::string trimmedRight(std::string s)
{
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// The statement a data-definition or pass-through query stores: Access ends it with a NUL, which
// is no part of the SQL.
std::string storedStatement(std::string s)
{
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

std::string columnItem(const QueryColumn& c)
{
    std::string s = c.expression;
    if (!c.alias.empty())
        s += " AS " + sqlName(c.alias);
    return s;
}

// "DISTINCT TOP 10 PERCENT " and the like, for the word after SELECT (or DELETE).
std::string selectWords(const QueryParts& p)
{
    std::string s;
    if (p.distinct)
        s += "DISTINCT ";
    else if (p.distinctRow)
        s += "DISTINCTROW ";
    if (p.top) {
        s += "TOP " + p.topCount;
        if (p.percent)
            s += " PERCENT";
        s += ' ';
    }
    return s;
}

// ---- the FROM list -------------------------------------------------------------------------------

// A source of the FROM list while joins are put together: a table, or a join of two sources.
struct Source {
    std::string table; // a table's text ("Table2 AS Table2_1"); empty for a join
    std::vector<std::string> keys;
    int left = -1, right = -1; // a join's sources
    QueryJoin::Kind kind = QueryJoin::Kind::Inner;
    std::vector<std::string> conditions; // a join's ON conditions, ANDed
    bool has(const std::string& key) const
    {
        return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return equalCi(k, key); });
    }
};

std::string tableText(const QueryTable& t)
{
    std::string s;
    if (!t.name.empty())
        s = sqlName(t.name);
    else if (!t.expression.empty())
        s = "(" + t.expression + ")";
    if (!t.alias.empty())
        s += " AS " + sqlName(t.alias);
    return s;
}

std::string render(const std::vector<Source>& all, int at)
{
    const Source& s = all[size_t(at)];
    if (s.left < 0)
        return s.table;
    auto side = [&](int k) {
        const std::string t = render(all, k);
        return all[size_t(k)].left < 0 ? t : "(" + t + ")";
    };
    const char* word = s.kind == QueryJoin::Kind::Left ? " LEFT JOIN "
        : s.kind == QueryJoin::Kind::Right             ? " RIGHT JOIN "
                                                       : " INNER JOIN ";
    std::string on;
    if (s.conditions.size() == 1) {
        on = s.conditions[0];
    } else {
        std::vector<std::string> each;
        for (const std::string& c : s.conditions)
            each.push_back("(" + c + ")");
        on = joined(each, " AND ");
    }
    return side(s.left) + word + side(s.right) + " ON " + on;
}

} // namespace

std::string fromClause(const QueryParts& p)
{
    std::vector<Source> all;
    std::vector<int> listed; // the sources of the list, in order
    for (const QueryTable& t : p.tables) {
        Source s;
        s.table = tableText(t);
        s.keys.push_back(t.key());
        all.push_back(std::move(s));
        listed.push_back(int(all.size()) - 1);
    }
    // Join rows of the same two tables and kind make one join: their conditions ANDed, the last row
    // first, as Access shows them.
    struct Group {
        const QueryJoin* first;
        std::vector<std::string> conditions;
    };
    std::vector<Group> groups;
    for (const QueryJoin& j : p.joins) {
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
            return equalCi(x.first->left, j.left) && equalCi(x.first->right, j.right) && x.first->kind == j.kind;
        });
        if (g == groups.end())
            groups.push_back({&j, {j.expression}});
        else
            g->conditions.insert(g->conditions.begin(), j.expression);
    }
    auto findListed = [&](const std::string& key) {
        for (size_t i = 0; i < listed.size(); ++i)
            if (all[size_t(listed[i])].has(key))
                return int(i);
        return -1;
    };
    auto named = [&](const std::string& key) {
        QueryTable t;
        t.name = key;
        Source s;
        s.table = tableText(t);
        s.keys.push_back(key);
        all.push_back(std::move(s));
        listed.push_back(int(all.size()) - 1);
        return int(listed.size()) - 1;
    };
    for (const Group& g : groups) {
        int l = findListed(g.first->left);
        if (l < 0)
            l = named(g.first->left);
        int r = findListed(g.first->right);
        if (r < 0)
            r = named(g.first->right);
        if (l == r) {
            // Both tables are in one join already: the conditions go with it.
            Source& s = all[size_t(listed[size_t(l)])];
            if (s.left < 0) // one table joined to itself without an alias: nothing to nest
                continue;
            s.conditions.insert(s.conditions.end(), g.conditions.begin(), g.conditions.end());
            continue;
        }
        Source j;
        j.left = listed[size_t(l)];
        j.right = listed[size_t(r)];
        j.kind = g.first->kind;
        j.conditions = g.conditions;
        j.keys = all[size_t(j.left)].keys;
        j.keys.insert(j.keys.end(), all[size_t(j.right)].keys.begin(), all[size_t(j.right)].keys.end());
        listed.erase(listed.begin() + std::max(l, r));
        listed.erase(listed.begin() + std::min(l, r));
        all.push_back(std::move(j));
        listed.push_back(int(all.size()) - 1);
    }
    std::vector<std::string> items;
    for (int k : listed)
        items.push_back(render(all, k));
    return joined(items, ", ");
}

namespace {

// The rows of one attribute, in their order.
std::vector<const QueryRow*> rowsOf(const std::vector<QueryRow>& rows, int attribute)
{
    std::vector<const QueryRow*> out;
    for (const QueryRow& r : rows)
        if (r.attribute == attribute)
            out.push_back(&r);
    std::stable_sort(out.begin(), out.end(), [](const QueryRow* a, const QueryRow* b) {
        return std::lexicographical_compare(a->order.begin(), a->order.end(), b->order.begin(), b->order.end(),
                                            [](char x, char y) { return uint8_t(x) < uint8_t(y); });
    });
    return out;
}

QueryParts partsOf(const std::vector<QueryRow>& rows, QueryKind kind, std::string& problem)
{
    QueryParts p;
    const std::vector<const QueryRow*> kindRows = rowsOf(rows, qr::Kind);
    const QueryRow* kindRow = kindRows.empty() ? nullptr : kindRows.front();
    if (kindRow && (kind == QueryKind::MakeTable || kind == QueryKind::Append)) {
        p.target = text(kindRow->name1);
        if (kindRow->name2 || kindRow->expression) {
            p.targetDatabase.given = true;
            p.targetDatabase.path = text(kindRow->name2);
            p.targetDatabase.type = maskPasswords(text(kindRow->expression));
        }
    }
    if (kindRow && (kind == QueryKind::DataDefinition || kind == QueryKind::PassThrough)) {
        p.text = storedStatement(text(kindRow->expression));
        if (kind == QueryKind::PassThrough)
            p.connect = maskPasswords(text(kindRow->name1));
    }
    for (const QueryRow* r : rowsOf(rows, qr::Parameter)) {
        QueryParameter q;
        q.name = text(r->name1);
        q.type = r->flag.value_or(0);
        const char* typeName = parameterTypeName(q.type);
        if (!typeName) {
            problem = "parameter '" + q.name + "' is of an unknown type (" + std::to_string(q.type) + ")";
            typeName = "Value";
        }
        q.typeName = typeName;
        if (q.type == int(ColumnType::Text) && r->extra && *r->extra > 0)
            q.size = *r->extra;
        p.parameters.push_back(std::move(q));
    }
    if (const auto flags = rowsOf(rows, qr::Flags); !flags.empty()) {
        const int f = flags.front()->flag.value_or(0);
        if (kind == QueryKind::Union) {
            p.unionAll = (f & qr::UnionDistinct) == 0;
        } else {
            p.selectStar = f & qr::SelectStar;
            p.distinct = f & qr::Distinct;
            p.ownerAccess = f & qr::OwnerAccess;
            p.distinctRow = f & qr::DistinctRow;
            p.top = f & qr::Top;
            p.percent = f & qr::Percent;
            p.topCount = text(flags.front()->name1);
        }
    }
    if (const auto remote = rowsOf(rows, qr::RemoteDatabase); !remote.empty()) {
        p.database.given = true;
        p.database.path = text(remote.front()->name1);
        p.database.type =
            maskPasswords(remote.front()->expression ? *remote.front()->expression : text(remote.front()->name2));
    }
    for (const QueryRow* r : rowsOf(rows, qr::Table)) {
        if (kind == QueryKind::Union) {
            p.unionParts.push_back(text(r->expression));
            continue;
        }
        QueryTable t;
        t.name = text(r->name1);
        t.alias = text(r->name2);
        t.expression = text(r->expression);
        p.tables.push_back(std::move(t));
    }
    for (const QueryRow* r : rowsOf(rows, qr::Column)) {
        QueryColumn c;
        c.expression = text(r->expression);
        c.alias = text(r->name1);
        c.target = text(r->name2);
        c.flag = r->flag.value_or(0);
        p.columns.push_back(std::move(c));
    }
    for (const QueryRow* r : rowsOf(rows, qr::Join)) {
        QueryJoin j;
        j.left = text(r->name1);
        j.right = text(r->name2);
        j.expression = text(r->expression);
        const int f = r->flag.value_or(1);
        j.kind = f == 2 ? QueryJoin::Kind::Left : f == 3 ? QueryJoin::Kind::Right : QueryJoin::Kind::Inner;
        if (f < 1 || f > 3)
            problem = "a join of '" + j.left + "' and '" + j.right + "' is of an unknown kind (" + std::to_string(f) +
                "); it is read as an inner join";
        p.joins.push_back(std::move(j));
    }
    std::vector<std::string> where, having;
    for (const QueryRow* r : rowsOf(rows, qr::Where))
        where.push_back(text(r->expression));
    for (const QueryRow* r : rowsOf(rows, qr::Having))
        having.push_back(text(r->expression));
    p.where = joined(where, " AND ");
    p.having = joined(having, " AND ");
    for (const QueryRow* r : rowsOf(rows, qr::GroupBy)) {
        p.groupBy.push_back(text(r->expression));
        p.groupByFlags.push_back(r->flag.value_or(0));
    }
    for (const QueryRow* r : rowsOf(rows, qr::OrderBy)) {
        QueryOrder o;
        o.expression = text(r->expression);
        o.descending = equalCi(text(r->name1), "D");
        p.orderBy.push_back(std::move(o));
    }
    return p;
}

// The SQL of a query of kind with parts p, its lines in `lines`.
class Statement {
public:
    explicit Statement(const QueryParts& parts) : p(parts) {}

    std::string build(QueryKind kind)
    {
        if (kind == QueryKind::DataDefinition || kind == QueryKind::PassThrough)
            return p.text;
        if (!p.parameters.empty()) {
            std::vector<std::string> items;
            for (const QueryParameter& q : p.parameters) {
                std::string s = q.name + " " + q.typeName;
                if (q.size > 0)
                    s += "(" + std::to_string(q.size) + ")";
                items.push_back(std::move(s));
            }
            line("PARAMETERS " + joined(items, ", ") + ";");
        }
        switch (kind) {
        case QueryKind::Select:
        case QueryKind::MakeTable: select(kind == QueryKind::MakeTable); break;
        case QueryKind::Append: append(); break;
        case QueryKind::Update: update(); break;
        case QueryKind::Delete: remove(); break;
        case QueryKind::Crosstab: crosstab(); break;
        case QueryKind::Union: unite(); break;
        default: break;
        }
        if (p.ownerAccess)
            line("WITH OWNERACCESS OPTION");
        std::string s = joined(lines, "\n");
        return s + ";";
    }

private:
    void line(std::string s) { lines.push_back(std::move(s)); }

    std::vector<std::string> items(const std::vector<QueryColumn>& columns) const
    {
        std::vector<std::string> out;
        for (const QueryColumn& c : columns)
            out.push_back(columnItem(c));
        return out;
    }
    std::vector<std::string> selectList(const std::vector<QueryColumn>& columns) const
    {
        std::vector<std::string> out = items(columns);
        if (p.selectStar)
            out.push_back("*");
        return out;
    }
    void from()
    {
        const std::string f = fromClause(p);
        if (!f.empty() || p.database.given)
            line("FROM " + f + inClause(p.database));
    }
    void where()
    {
        if (!p.where.empty())
            line("WHERE " + p.where);
    }
    void groupHavingOrder(bool crosstab)
    {
        std::vector<std::string> groups;
        for (size_t i = 0; i < p.groupBy.size(); ++i)
            if (!crosstab || (p.groupByFlags[i] & qr::CrosstabPivot) == 0)
                groups.push_back(p.groupBy[i]);
        if (!groups.empty())
            line("GROUP BY " + joined(groups, ", "));
        if (!p.having.empty())
            line("HAVING " + p.having);
        orderBy();
    }
    void orderBy()
    {
        std::vector<std::string> order;
        for (const QueryOrder& o : p.orderBy)
            order.push_back(o.expression + (o.descending ? " DESC" : ""));
        if (!order.empty())
            line("ORDER BY " + joined(order, ", "));
    }
    // SELECT ... [INTO target] FROM ... WHERE ... GROUP BY ... HAVING ... ORDER BY ...
    void select(bool into, const std::vector<QueryColumn>* columns = nullptr)
    {
        std::string s = "SELECT " + selectWords(p) + joined(selectList(columns ? *columns : p.columns), ", ");
        if (into)
            s += " INTO " + sqlName(p.target) + inClause(p.targetDatabase);
        line(std::move(s));
        from();
        where();
        groupHavingOrder(false);
    }
    void append()
    {
        std::string s = "INSERT INTO " + sqlName(p.target) + inClause(p.targetDatabase);
        std::vector<std::string> targets, values;
        std::vector<QueryColumn> selected;
        for (const QueryColumn& c : p.columns) {
            if (!c.target.empty())
                targets.push_back(sqlName(c.target));
            if (c.flag & qr::AppendValue)
                values.push_back(c.expression);
            else
                selected.push_back(c);
        }
        if (!targets.empty())
            s += " (" + joined(targets, ", ") + ")";
        line(std::move(s));
        if (!values.empty() && selected.empty())
            line("VALUES (" + joined(values, ", ") + ")");
        else
            select(false, &selected);
    }
    void update()
    {
        line("UPDATE " + fromClause(p) + inClause(p.database));
        std::vector<std::string> sets;
        for (const QueryColumn& c : p.columns)
            sets.push_back(c.target + " = " + c.expression);
        if (!sets.empty())
            line("SET " + joined(sets, ", "));
        where();
        orderBy();
    }
    void remove()
    {
        const std::vector<std::string> cols = selectList(p.columns);
        std::string s = "DELETE " + selectWords(p) + joined(cols, ", ");
        line(trimmedRight(std::move(s)));
        from();
        where();
        groupHavingOrder(false);
    }
    void crosstab()
    {
        std::vector<QueryColumn> value, rowHeadings, pivot;
        for (const QueryColumn& c : p.columns)
            (c.flag & qr::CrosstabPivot ? pivot : c.flag & qr::CrosstabRowHeading ? rowHeadings : value).push_back(c);
        line("TRANSFORM " + joined(items(value), ", "));
        line("SELECT " + selectWords(p) + joined(selectList(rowHeadings), ", "));
        from();
        where();
        groupHavingOrder(true);
        std::vector<std::string> pivots;
        for (const QueryColumn& c : pivot)
            pivots.push_back(c.expression); // a column heading has no alias
        line("PIVOT " + joined(pivots, ", "));
    }
    void unite()
    {
        std::string s;
        for (size_t i = 0; i < p.unionParts.size(); ++i) {
            if (i)
                s += std::string("\nUNION") + (p.unionAll ? " ALL" : "") + " ";
            s += trimmedRight(p.unionParts[i]);
        }
        line(std::move(s));
        orderBy();
    }

    const QueryParts& p;
    std::vector<std::string> lines;
};

} // namespace

SavedQuery buildQuery(std::string name, std::vector<QueryRow> rows)
{
    SavedQuery q;
    q.name = std::move(name);
    q.hidden = hiddenQueryName(q.name);
    const std::vector<const QueryRow*> kinds = rowsOf(rows, queryrow::Kind);
    if (kinds.empty()) {
        q.problem = rows.empty() ? "MSysQueries holds no rows of it" : "MSysQueries gives it no kind";
        return q;
    }
    const int kind = kinds.front()->flag.value_or(0);
    if (kind < 1 || kind > 9) {
        q.problem = "its kind (" + std::to_string(kind) + ") is unknown";
        return q;
    }
    q.kind = QueryKind(kind);
    q.parts = partsOf(rows, q.kind, q.problem);
    const QueryParts& p = q.parts;
    // What a kind cannot be without.
    if ((q.kind == QueryKind::MakeTable || q.kind == QueryKind::Append) && p.target.empty())
        q.problem = "it names no table to write";
    else if (q.kind == QueryKind::Union && p.unionParts.size() < 2)
        q.problem = "it holds " + std::to_string(p.unionParts.size()) + " of the two SELECTs of a union";
    else if ((q.kind == QueryKind::DataDefinition || q.kind == QueryKind::PassThrough) && p.text.empty())
        q.problem = "it holds no statement";
    else {
        q.sql = Statement(p).build(q.kind);
    }
    return q;
}

// ---- reading them from a file --------------------------------------------------------------------

std::vector<SavedQuery> readQueries(Database& db, std::string* damage)
{
    std::vector<std::string> notes;
    const auto note = [&](std::string s) {
        if (notes.size() < 5)
            notes.push_back(std::move(s));
    };
    // The queries of the catalog, by the Id of their row in MSysObjects. The first row of a name is
    // the one the catalog lists.
    std::vector<std::string> names;
    for (const CatalogEntry& e : db.catalog())
        if (e.type == "VIEW")
            names.push_back(e.name);
    std::vector<std::vector<QueryRow>> rowsOfQuery(names.size());
    if (names.empty()) {
        if (damage)
            damage->clear();
        return {};
    }
    std::unordered_map<std::string, size_t> byName;
    for (size_t i = 0; i < names.size(); ++i)
        byName.try_emplace(foldName(names[i]), i);
    std::unordered_map<int64_t, size_t> byId;
    std::string catalogProblem, listProblem;
    try {
        const std::shared_ptr<Table> objects = db.table("MSysObjects");
        const auto& cols = objects->columns();
        auto find = [&](std::string_view n) { return columnIndex(cols, n); };
        const int cId = find("Id"), cName = find("Name"), cType = find("Type");
        if (cId < 0 || cName < 0 || cType < 0)
            throw Error(err::Fail, "MSysObjects has no Id, Name or Type");
        RowReader reader(objects);
        Value v;
        std::vector<bool> taken(names.size());
        for (uint32_t r = 0, n = objects->rowCount(); r < n; ++r) {
            try {
                reader.read(r, size_t(cType), v);
                if (v.kind != Value::Kind::Int || v.i != 5)
                    continue;
                reader.read(r, size_t(cName), v);
                if (v.kind != Value::Kind::Text)
                    continue;
                auto at = byName.find(foldName(v.bytes));
                if (at == byName.end() || taken[at->second])
                    continue;
                reader.read(r, size_t(cId), v);
                if (v.kind != Value::Kind::Int)
                    continue;
                taken[at->second] = true;
                byId.try_emplace(v.i, at->second);
            } catch (const Error&) {
                objects->impl().file->checkChanged();
            }
        }
    } catch (const Error& e) {
        if (e.what() == err::fileChanged(db.path()))
            throw;
        catalogProblem = e.what();
    }
    if (catalogProblem.empty()) {
        try {
            const std::shared_ptr<Table> t = db.table("MSysQueries");
            const auto& cols = t->columns();
            auto find = [&](std::string_view n) { return columnIndex(cols, n); };
            const int cObject = find("ObjectId"), cAttribute = find("Attribute"), cOrder = find("Order"),
                      cName1 = find("Name1"), cName2 = find("Name2"), cExpression = find("Expression"),
                      cFlag = find("Flag"), cExtra = find("LvExtra");
            if (cObject < 0 || cAttribute < 0)
                throw Error(err::Fail, "MSysQueries has no ObjectId or Attribute column");
            RowReader reader(t);
            Value v;
            auto optionalText = [&](uint32_t r, int c) -> std::optional<std::string> {
                if (c < 0)
                    return std::nullopt;
                reader.read(r, size_t(c), v);
                if (v.kind == Value::Kind::Text || v.kind == Value::Kind::Binary)
                    return std::string(v.bytes);
                return std::nullopt;
            };
            auto optionalNumber = [&](uint32_t r, int c) -> std::optional<int64_t> {
                if (c < 0)
                    return std::nullopt;
                reader.read(r, size_t(c), v);
                if (v.kind == Value::Kind::Int)
                    return v.i;
                return std::nullopt;
            };
            const uint32_t n = t->rowCount();
            for (uint32_t r = 0; r < n; ++r) {
                try {
                    const std::optional<int64_t> object = optionalNumber(r, cObject);
                    if (!object)
                        continue;
                    auto at = byId.find(*object);
                    if (at == byId.end())
                        continue;
                    QueryRow row;
                    row.attribute = int(optionalNumber(r, cAttribute).value_or(-1));
                    if (cOrder >= 0) {
                        reader.read(r, size_t(cOrder), v);
                        if (v.kind == Value::Kind::Binary || v.kind == Value::Kind::Text)
                            row.order.assign(v.bytes);
                    }
                    row.name1 = optionalText(r, cName1);
                    row.name2 = optionalText(r, cName2);
                    row.expression = optionalText(r, cExpression);
                    if (const auto f = optionalNumber(r, cFlag))
                        row.flag = int(*f);
                    row.extra = optionalNumber(r, cExtra);
                    rowsOfQuery[at->second].push_back(std::move(row));
                } catch (const Error& e) {
                    t->impl().file->checkChanged();
                    note("row " + std::to_string(r + 1) + " of MSysQueries cannot be read (" + sentence(e.what()) +
                         ")");
                }
            }
            if (const std::string& d = t->damage(); !d.empty())
                note("MSysQueries: " + sentence(d));
        } catch (const Error& e) {
            if (e.what() == err::fileChanged(db.path()))
                throw;
            listProblem = e.what();
        }
    }
    std::vector<SavedQuery> out;
    out.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SavedQuery q;
        if (!catalogProblem.empty() || !listProblem.empty()) {
            q.name = names[i];
            q.hidden = hiddenQueryName(q.name);
            q.problem =
                "its rows cannot be read (" + sentence(catalogProblem.empty() ? listProblem : catalogProblem) + ")";
        } else {
            q = buildQuery(names[i], std::move(rowsOfQuery[i]));
        }
        out.push_back(std::move(q));
    }
    if (!catalogProblem.empty())
        note(sentence(catalogProblem));
    else if (!listProblem.empty())
        note(sentence(listProblem));
    if (damage) {
        damage->clear();
        for (const std::string& s : notes)
            *damage += (damage->empty() ? "" : "; ") + s;
        if (!damage->empty())
            *damage += ".";
    }
    return out;
}

} // namespace jet
