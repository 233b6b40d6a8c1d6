// SPDX-License-Identifier: MIT
// Index definitions of a table definition. After the column names come the real indexes (the keys
// Access keeps up to date: up to ten columns each, with their order, and flags), then the logical
// indexes the user sees (each uses one real index; several may share one, as a relationship's index
// shares the primary key's), then the logical indexes' names.
#include "jet/Internal.h"

#include <algorithm>

namespace jet {

namespace {

constexpr unsigned kIndexColumns = 10;
constexpr uint16_t kNoColumn = 0xFFFF;
constexpr uint8_t kAscending = 0x01;

// Real index flags.
constexpr uint8_t kIndexUnique = 0x01;
constexpr uint8_t kIndexIgnoreNulls = 0x02;
constexpr uint8_t kIndexRequired = 0x08;

// Logical index types.
constexpr uint8_t kPrimaryKey = 0x01;
constexpr uint8_t kForeignKey = 0x02;

struct RealIndex {
    std::vector<IndexColumn> columns;
    uint8_t flags = 0;
    bool hidden = false; // over a column kept out of sight
};

// Thrown inside the walk: what is wrong with the index definitions.
struct Damage {
    std::string what;
};

} // namespace

void TableImpl::loadIndexes(const uint8_t* b, size_t size, size_t realStart, uint32_t numRealIdx, uint32_t numIdx)
{
    indexes.clear();
    const FileImpl& f = *file;
    const Format& fmt = *f.fmt;
    size_t pos = realStart;
    // The definition's own length counts from its first byte, the page headers of the pages it
    // continues on left out; the index definitions lie within it.
    const size_t length = rd32(b + fmt.tdefDefinitionLength);
    auto need = [&](size_t n) {
        if (pos > size || n > size - pos)
            throw Damage{"its index definitions are cut short"};
        if (pos + n > length)
            throw Damage{"its index definitions run past the definition's length"};
    };
    if (numRealIdx == 0 && numIdx == 0)
        return;
    try {
        // Counts are checked against the bytes left before anything is reserved for them.
        if (numRealIdx > size / fmt.ridxBlockSize || numIdx > size / fmt.lidxBlockSize)
            throw Damage{"its index count is out of range"};
        need(size_t(numRealIdx) * fmt.ridxBlockSize);
        std::vector<RealIndex> real(numRealIdx);
        for (RealIndex& r : real) {
            const uint8_t* blk = b + pos;
            for (unsigned k = 0; k < kIndexColumns; ++k) {
                const uint8_t* e = blk + fmt.ridxColumns + 3 * k;
                const uint16_t number = rd16(e);
                if (number == kNoColumn)
                    continue;
                auto numbered = [&](const Column& col) { return col.number == number; };
                auto c = std::find_if(columns.begin(), columns.end(), numbered);
                if (c == columns.end()) {
                    c = std::find_if(hidden.begin(), hidden.end(), numbered);
                    if (c == hidden.end())
                        throw Damage{"an index names a column that is missing (" + std::to_string(number) + ")"};
                    r.hidden = true;
                }
                r.columns.push_back({c->name, (e[2] & kAscending) != 0});
            }
            r.flags = blk[fmt.ridxFlags];
            pos += fmt.ridxBlockSize;
        }

        need(size_t(numIdx) * fmt.lidxBlockSize);
        std::vector<Index> logical(numIdx);
        std::vector<size_t> outOfSight;
        for (Index& ix : logical) {
            const uint8_t* blk = b + pos;
            const uint32_t which = rd32(blk + fmt.lidxRealIndex);
            if (which >= real.size())
                throw Damage{"an index uses a key that is missing (" + std::to_string(which) + ")"};
            const RealIndex& r = real[which];
            if (r.columns.empty())
                throw Damage{"an index has no columns"};
            const uint8_t type = blk[fmt.lidxType];
            ix.columns = r.columns;
            ix.primary = type == kPrimaryKey;
            ix.foreign = type == kForeignKey;
            ix.unique = ix.primary || (r.flags & kIndexUnique) != 0;
            ix.ignoreNulls = (r.flags & kIndexIgnoreNulls) != 0;
            ix.required = (r.flags & kIndexRequired) != 0;
            if (r.hidden)
                outOfSight.push_back(size_t(&ix - logical.data()));
            pos += fmt.lidxBlockSize;
        }

        for (Index& ix : logical) {
            size_t len;
            need(fmt.colNameLengthSize);
            len = fmt.colNameLengthSize == 1 ? b[pos] : rd16(b + pos);
            pos += fmt.colNameLengthSize;
            need(len);
            ix.name = nameText(f, b + pos, len);
            pos += len;
            if (ix.name.empty())
                throw Damage{"an index has no name"};
        }
        // An index over a column out of sight is out of sight too.
        for (auto k = outOfSight.rbegin(); k != outOfSight.rend(); ++k)
            logical.erase(logical.begin() + std::ptrdiff_t(*k));
        indexes = std::move(logical);
    } catch (const Damage& d) {
        loadNotes.push_back(d.what + ", so its indexes are not shown");
    }
}

const std::vector<Index>& Table::indexes() const { return t->indexes; }
const std::vector<Column>& Table::hiddenColumns() const { return t->hidden; }

ComplexItems Table::complexItems(const Column& column) const
{
    const ComplexSource* cs = nullptr;
    auto look = [&](const std::vector<Column>& cols, const std::vector<std::unique_ptr<ComplexSource>>& sources) {
        for (size_t i = 0; i < cols.size() && i < sources.size() && !cs; ++i)
            if (sources[i] && cols[i].type == ColumnType::Complex && equalCi(cols[i].name, column.name))
                cs = sources[i].get();
    };
    look(t->columns, t->complex);
    look(t->hidden, t->hiddenComplex);
    ComplexItems items;
    if (!cs) {
        items.problem = "'" + column.name + "' is no complex column of the table '" + t->name + "'";
        return items;
    }
    switch (cs->kind) {
    case ComplexSource::Kind::MultiValue: items.kind = ComplexItems::Kind::MultiValue; break;
    case ComplexSource::Kind::Attachment: items.kind = ComplexItems::Kind::Attachment; break;
    case ComplexSource::Kind::VersionHistory: items.kind = ComplexItems::Kind::VersionHistory; break;
    }
    items.table = cs->flat;
    items.ownerColumn = cs->flat ? cs->idColumn : -1;
    items.problem = cs->problem;
    return items;
}

} // namespace jet
