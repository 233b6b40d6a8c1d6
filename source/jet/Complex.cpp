// Complex columns (ACE): multi-value lists, attachments and the version history of an append-only
// memo. A row of the owning table holds only a complex id; the items are rows of a hidden flat
// table, each carrying the id of the row it belongs to. The items of a column are gathered once, in
// one pass over its flat table, into a map from id to the items' text joined by "; ". The map holds
// no more than a bounded number of bytes, whatever the flat table claims.
#include "Internal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace jet {

namespace {

constexpr char kSeparator[] = "; ";

// An item as text: the text of text items, plain digits for numbers, an ISO date.
void appendItem(std::string& out, const Value& v)
{
    char buf[64];
    switch (v.kind) {
    case Value::Kind::Null: return;
    case Value::Kind::Bool: out += v.b ? "True" : "False"; return;
    case Value::Kind::Int: out += std::to_string(v.i); return;
    case Value::Kind::Float: {
        auto r = std::to_chars(buf, buf + sizeof buf, v.f);
        out.append(buf, r.ptr);
        return;
    }
    case Value::Kind::Double: {
        auto r = std::to_chars(buf, buf + sizeof buf, v.d);
        out.append(buf, r.ptr);
        return;
    }
    case Value::Kind::Money: {
        Value d;
        d.kind = Value::Kind::Decimal;
        const uint64_t m = v.i < 0 ? uint64_t(0) - uint64_t(v.i) : uint64_t(v.i);
        d.dec = {v.i < 0, 4, 19, {uint32_t(m), uint32_t(m >> 32), 0}};
        out += decimalToString(d);
        return;
    }
    case Value::Kind::Decimal: out += decimalToString(v); return;
    case Value::Kind::Date: {
        const CivilTime t = dateParts(v.d);
        int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
        if (t.hour || t.minute || t.second)
            n += std::snprintf(buf + n, sizeof buf - size_t(n), " %02d:%02d:%02d", t.hour, t.minute, t.second);
        out.append(buf, size_t(n));
        return;
    }
    case Value::Kind::Guid: {
        const auto* g = reinterpret_cast<const uint8_t*>(v.bytes.data());
        if (v.bytes.size() < 16)
            return;
        std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", rd32(g), rd16(g + 4),
                      rd16(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
        out += buf;
        return;
    }
    case Value::Kind::ExtDate: out.append(buf, formatExtDate(v.i, buf)); return;
    case Value::Kind::Text: out += v.bytes; return;
    case Value::Kind::Binary: return; // no text to show
    }
}

} // namespace

const std::string* TableImpl::complexItems(size_t column, int32_t id)
{
    if (column >= complex.size() || !complex[column])
        return nullptr;
    ComplexSource& cs = *complex[column];
    const Column& c = columns[column];
    std::call_once(cs.built, [&] {
        if (!cs.flat)
            return;
        // Bounded by the file: items come from its pages, and no item is counted twice.
        const size_t budget = std::max<size_t>(size_t(16) << 20, file->size * 2);
        size_t bytes = 0;
        struct Item {
            int32_t id;
            double stamp;
            uint32_t order;
            std::string text;
        };
        std::vector<Item> list;
        try {
            const uint32_t n = cs.flat->rowCount();
            RowReader reader(cs.flat);
            Value idv, val, stamp;
            for (uint32_t r = 0; r < n; ++r) {
                reader.read(r, size_t(cs.idColumn), idv);
                if (idv.kind != Value::Kind::Int)
                    continue;
                reader.read(r, size_t(cs.valueColumn), val);
                Item it{int32_t(idv.i), 0, r, {}};
                appendItem(it.text, val);
                if (cs.stampColumn >= 0) {
                    reader.read(r, size_t(cs.stampColumn), stamp);
                    it.stamp = stamp.kind == Value::Kind::Date ? stamp.d : 0;
                }
                bytes += it.text.size() + sizeof kSeparator;
                if (bytes > budget) {
                    cs.buildProblem =
                        "the items of column '" + c.name + "' are more than the file can hold, so some are left out";
                    break;
                }
                list.push_back(std::move(it));
            }
            const std::string& flatDamage = cs.flat->damage();
            if (!flatDamage.empty() && cs.buildProblem.empty())
                cs.buildProblem =
                    "the items of column '" + c.name + "' lie in a damaged table (" + sentence(flatDamage) + ")";
        } catch (const Error& e) {
            file->checkChanged();
            cs.buildProblem = "the items of column '" + c.name + "' cannot be read (" + sentence(e.what()) + ")";
            list.clear();
        }
        // Multi-value items and attachments in stored order; versions newest first.
        if (cs.kind == ComplexSource::Kind::VersionHistory)
            std::stable_sort(list.begin(), list.end(), [](const Item& a, const Item& b) {
                return a.id != b.id ? a.id < b.id : a.stamp != b.stamp ? a.stamp > b.stamp : a.order > b.order;
            });
        else
            std::stable_sort(list.begin(), list.end(), [](const Item& a, const Item& b) { return a.id < b.id; });
        for (Item& it : list) {
            std::string& joined = cs.items[it.id];
            if (it.text.empty())
                continue;
            if (!joined.empty())
                joined += kSeparator;
            joined += it.text;
        }
    });
    if (!cs.flat) {
        noteValue(cs.problem);
        return nullptr;
    }
    if (!cs.buildProblem.empty())
        noteValue(cs.buildProblem);
    auto it = cs.items.find(id);
    return it == cs.items.end() ? nullptr : &it->second;
}

} // namespace jet
