// SPDX-License-Identifier: MIT
// The system catalog: its objects, the tables opened from it, and the items of complex columns.
#include "jet/Catalog.h"

#include <algorithm>

namespace jet {

namespace {

std::string lower(std::string_view s) { return foldName(s); }

bool startsWithCi(const std::string& s, std::string_view prefix)
{
    return s.size() >= prefix.size() && lower(std::string_view(s).substr(0, prefix.size())) == lower(prefix);
}

// Catalog object types and flags.
constexpr int16_t kObjTable = 1;
constexpr int16_t kObjLinkedOdbc = 4;
constexpr int16_t kObjQuery = 5;
constexpr int16_t kObjLinked = 6;
constexpr uint32_t kFlagJetSystem = 0x00000002u;
constexpr uint32_t kFlagAccessSystem = 0x80000000u;

std::string schemaType(const CatalogObject& o)
{
    switch (o.kind) {
    case kObjTable:
        if ((o.flags & kFlagJetSystem) || startsWithCi(o.name, "MSys"))
            return "SYSTEM TABLE";
        if ((o.flags & kFlagAccessSystem) || startsWithCi(o.name, "~"))
            return "ACCESS TABLE";
        return "TABLE";
    case kObjLinkedOdbc:
    case kObjLinked: return "LINK";
    case kObjQuery: return "VIEW";
    default: return {};
    }
}

// Whether the catalog's definition page (page 2) is a definition page when the file is read with

// The names the catalog lists. They are unique in a sound catalog: the first row of a name stands,
// the others are damage.
class CatalogNames {
public:
    void reserve(size_t n) { listed.reserve(n); }
    // True the first time a name (in any case) comes.
    bool first(const std::string& name)
    {
        auto [at, fresh] = listed.try_emplace(lower(name), 0);
        if (fresh)
            return true;
        if (at->second == 0) {
            repeats.emplace_back(name, 0);
            at->second = repeats.size();
        }
        ++repeats[at->second - 1].second;
        return false;
    }
    std::string damage() const
    {
        if (repeats.empty())
            return {};
        std::string d = "The catalog is damaged: it lists ";
        constexpr size_t kShown = 5;
        for (size_t i = 0; i < repeats.size() && i < kShown; ++i)
            d += (i ? ", '" : "'") + repeats[i].first + "' " + std::to_string(repeats[i].second + 1) + " times";
        if (repeats.size() > kShown)
            d += " and " + std::to_string(repeats.size() - kShown) + " more names more than once";
        return d + "; only the first row of each name is used.";
    }
private:
    std::unordered_map<std::string, size_t> listed;      // lower-case name: 1 + its place in repeats, or 0
    std::vector<std::pair<std::string, size_t>> repeats; // names listed more than once, and how often more
};

} // namespace

std::shared_ptr<Table> readCatalog(const std::shared_ptr<FileImpl>& f)
{
    auto ti = std::make_unique<TableImpl>();
    ti->file = f;
    ti->name = "MSysObjects";
    ti->tdefPage = kCatalogPage;
    ti->load();
    auto table = std::make_shared<Table>(std::move(ti));
    uint32_t n = table->rowCount();
    const auto& cols = table->columns();
    auto find = [&](const char* name) { return columnIndex(cols, name); };
    int cId = find("Id"), cParent = find("ParentId"), cName = find("Name"), cType = find("Type"),
        cFlags = find("Flags");
    if (cId < 0 || cName < 0 || cType < 0)
        err::raise(err::Fail, err::unrecognized(f->path));
    f->checkChanged();
    RowReader reader(table);
    Value v;
    CatalogNames names;
    names.reserve(n);
    f->objects.reserve(n);
    f->catalog.reserve(n);
    for (uint32_t r = 0; r < n; ++r) {
        CatalogObject o;
        try {
            reader.read(r, size_t(cName), v);
            if (v.kind != Value::Kind::Text)
                continue;
            o.name.assign(v.bytes);
            reader.read(r, size_t(cType), v);
            o.kind = int16_t(v.kind == Value::Kind::Int ? v.i : 0);
            reader.read(r, size_t(cId), v);
            o.id = int32_t(v.kind == Value::Kind::Int ? v.i : 0);
            if (cParent >= 0) {
                reader.read(r, size_t(cParent), v);
                o.parentId = int32_t(v.kind == Value::Kind::Int ? v.i : 0);
            }
            if (cFlags >= 0) {
                reader.read(r, size_t(cFlags), v);
                o.flags = uint32_t(v.kind == Value::Kind::Int ? v.i : 0);
            }
        } catch (const Error&) {
            f->checkChanged();
            continue; // a damaged catalog row: the other objects stay usable
        }
        o.type = schemaType(o);
        if (o.type.empty())
            continue;
        if (!names.first(o.name))
            continue;
        o.row = r;
        f->catalog.push_back({o.name, o.type});
        f->objects.push_back(std::move(o));
    }
    f->checkChanged();
    // Rows of the catalog that could not be read are objects the file no longer lists.
    f->catalogDamage = names.damage();
    if (const std::string& lost = table->damage(); !lost.empty())
        f->catalogDamage += (f->catalogDamage.empty() ? "" : " ") + lost;
    return table;
}

void Database::Private::indexObjects()
{
    byName.reserve(file->objects.size());
    byId.reserve(file->objects.size());
    for (size_t i = 0; i < file->objects.size(); ++i) {
        const CatalogObject& o = file->objects[i];
        if (o.kind != kObjTable)
            continue;
        byName.try_emplace(lower(o.name), i);
        byId.try_emplace(o.id, i);
    }
}

// Opens the table of a catalog object: its definition and its properties; for a table the user
// sees, also where the items of its complex columns live.
std::shared_ptr<Table> Database::Private::open(const CatalogObject& o, bool withComplex)
{
    auto ti = std::make_unique<TableImpl>();
    ti->file = file;
    ti->name = o.name;
    ti->tdefPage = uint32_t(o.id) & 0x00FFFFFFu;
    if (ti->tdefPage == kCatalogPage && lower(o.name) != "msysobjects")
        ti->fail("its definition page " + std::to_string(kCatalogPage) + " is the catalog's own");
    // Found once for a file of many tables, not for each.
    if (catalog && lvProp == -2)
        lvProp = columnIndex(catalog->columns(), "LvProp");
    if (catalog && lvProp >= 0) {
        if (!catalogRows)
            catalogRows = std::make_unique<RowReader>(catalog);
        Value v;
        try {
            catalogRows->read(o.row, size_t(lvProp), v);
        } catch (const Error&) {
            file->checkChanged();
            v.kind = Value::Kind::Null;
        }
        if (v.kind == Value::Kind::Binary)
            ti->propertyBlob.assign(v.bytes);
    }
    ti->load();
    if (withComplex)
        attachComplex(*ti, o);
    return std::make_shared<Table>(std::move(ti));
}

// MSysComplexColumns maps each complex column (by its complex id) to its flat table and to the
// template table of its kind (MSysComplexType_Attachment, MSysComplexType_Text, ...,
// MSysComplexTypeVH_... for a version history). The flat table has the template's columns, plus an
// autonumber key of its own and a Long column with the owning row's complex id.
void Database::Private::attachComplex(TableImpl& t, const CatalogObject& owner)
{
    if (std::none_of(t.columns.begin(), t.columns.end(),
                     [](const Column& c) { return c.type == ColumnType::Complex; }) &&
        t.hidden.empty())
        return;
    struct Entry {
        std::string column;
        int32_t complexId = 0, typeId = 0, flatId = 0, tableId = 0;
    };
    std::vector<Entry> entries;
    std::string listProblem;
    const CatalogObject* list = object(std::string("msyscomplexcolumns"));
    try {
        if (!list)
            throw Error(err::Fail, "MSysComplexColumns is missing");
        auto lt = open(*list, false);
        auto col = [&](const char* n) { return columnIndex(lt->columns(), n); };
        const int cName = col("ColumnName"), cId = col("ComplexID"), cType = col("ComplexTypeObjectID"),
                  cFlat = col("FlatTableID"), cTable = col("ConceptualTableID");
        if (cId < 0 || cFlat < 0)
            throw Error(err::Fail, "MSysComplexColumns has no ComplexID or FlatTableID");
        RowReader reader(lt);
        Value v;
        auto number = [&](uint32_t r, int c) -> int32_t {
            if (c < 0)
                return 0;
            reader.read(r, size_t(c), v);
            return v.kind == Value::Kind::Int ? int32_t(v.i) : 0;
        };
        for (uint32_t r = 0, n = lt->rowCount(); r < n; ++r) {
            Entry e;
            if (cName >= 0) {
                reader.read(r, size_t(cName), v);
                if (v.kind == Value::Kind::Text)
                    e.column.assign(v.bytes);
            }
            e.complexId = number(r, cId);
            e.typeId = number(r, cType);
            e.flatId = number(r, cFlat);
            e.tableId = number(r, cTable);
            entries.push_back(std::move(e));
        }
    } catch (const Error& e) {
        file->checkChanged();
        listProblem = e.what();
    }

    auto sourceOf = [&](const Column& c) {
        auto cs = std::make_unique<ComplexSource>();
        const std::string lost = "the items of column '" + c.name + "' ";
        try {
            if (!listProblem.empty())
                throw Error(err::Fail, lost + "cannot be found (" + sentence(listProblem) + ")");
            // The entry of this column: its complex id, in this table where the entry says so.
            const Entry* entry = nullptr;
            for (const Entry& e : entries)
                if (uint32_t(e.complexId) == c.complexId && (!entry || e.tableId == owner.id))
                    entry = &e;
            if (!entry)
                throw Error(err::Fail, lost + "have no entry in MSysComplexColumns");
            const CatalogObject* flat = object(entry->flatId);
            if (!flat)
                throw Error(err::Fail, lost + "lie in a table that is missing (" + std::to_string(entry->flatId) + ")");
            const CatalogObject* type = object(entry->typeId);
            if (!type)
                throw Error(err::Fail, lost + "are of a kind whose template table is missing");
            std::shared_ptr<Table> ft;
            std::vector<std::string> templateColumns;
            try {
                ft = open(*flat, false);
                const auto tt = open(*type, false);
                for (const Column& tc : tt->columns())
                    templateColumns.push_back(lower(tc.name));
            } catch (const Error& e) {
                file->checkChanged();
                throw Error(err::Fail, lost + "lie in a table that cannot be read (" + sentence(e.what()) + ")");
            }
            const auto& fc = ft->columns();
            const bool attachment = lower(type->name) == "msyscomplextype_attachment";
            const bool history = startsWithCi(type->name, "MSysComplexTypeVH_");
            cs->kind = attachment ? ComplexSource::Kind::Attachment
                : history         ? ComplexSource::Kind::VersionHistory
                                  : ComplexSource::Kind::MultiValue;
            for (size_t k = 0; k < fc.size(); ++k) {
                const std::string n = lower(fc[k].name);
                const bool ofTemplate =
                    std::find(templateColumns.begin(), templateColumns.end(), n) != templateColumns.end();
                if (!ofTemplate) {
                    // The owner's id: a Long that is no autonumber (the flat table's own key is one).
                    if (fc[k].type == ColumnType::Long && !(fc[k].flags & 0x04) && cs->idColumn < 0)
                        cs->idColumn = int(k);
                    continue;
                }
                if (attachment) {
                    if (n == "filename")
                        cs->valueColumn = int(k);
                } else if (history && fc[k].type == ColumnType::DateTime) {
                    if (cs->stampColumn < 0)
                        cs->stampColumn = int(k);
                } else if (cs->valueColumn < 0) {
                    cs->valueColumn = int(k);
                }
            }
            if (cs->idColumn < 0 || cs->valueColumn < 0)
                throw Error(err::Fail, lost + "lie in a table of an unknown layout ('" + flat->name + "')");
            cs->flat = std::move(ft);
        } catch (const Error& e) {
            file->checkChanged();
            cs->flat.reset();
            cs->problem = std::string(e.what()) + ", so they read as Null";
        }
        return cs;
    };
    t.complex.resize(t.columns.size());
    for (size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].type == ColumnType::Complex)
            t.complex[i] = sourceOf(t.columns[i]);
    t.hiddenComplex.resize(t.hidden.size());
    for (size_t i = 0; i < t.hidden.size(); ++i)
        t.hiddenComplex[i] = sourceOf(t.hidden[i]);
}

std::shared_ptr<Table> Database::table(const std::string& name)
{
    const std::string key = lower(name);
    std::lock_guard lock(d->mutex);
    if (auto it = d->tables.find(key); it != d->tables.end())
        if (auto t = it->second.lock()) {
            d->keep(t);
            return t;
        }
    const CatalogObject* o = d->object(key);
    if (!o)
        err::raise(err::NoSuchTable, err::noSuchTable(name));
    auto t = d->open(*o, true);
    d->tables[key] = t;
    d->keep(t);
    if (d->tables.size() >= d->sweepAt) {
        std::erase_if(d->tables, [](const auto& e) { return e.second.expired(); });
        d->sweepAt = std::max<size_t>(64, 2 * d->tables.size());
    }
    return t;
}

} // namespace jet
