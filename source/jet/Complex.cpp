// SPDX-License-Identifier: MIT
// Complex columns (ACE): multi-value lists, attachments and the version history of an append-only
// memo. A row of the owning table holds only a complex id; the items are rows of a hidden flat
// table, each carrying the id of the row it belongs to. The items of a column are gathered once, in
// one pass over its flat table, into a map from id to the items as typed values (their bytes kept
// with the map). The map holds no more than a bounded number of bytes, whatever the flat table claims.
#include "jet/Internal.h"

#include <algorithm>

namespace jet {

const std::vector<Value>* TableImpl::complexItems(size_t column, int32_t id)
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
            Value value;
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
                // A Null item, an empty text and bytes (no item a user reads) are left out.
                if (val.kind == Value::Kind::Null || val.kind == Value::Kind::Binary ||
                    val.kind == Value::Kind::Items || (val.kind == Value::Kind::Text && val.bytes.empty()))
                    continue;
                Item it{int32_t(idv.i), 0, r, val};
                if (!val.bytes.empty()) {
                    cs.store.emplace_back(val.bytes);
                    it.value.bytes = cs.store.back();
                }
                if (cs.stampColumn >= 0) {
                    reader.read(r, size_t(cs.stampColumn), stamp);
                    it.stamp = stamp.kind == Value::Kind::Date ? stamp.d : 0;
                }
                bytes += it.value.bytes.size() + sizeof(Value);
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
        for (Item& it : list)
            cs.items[it.id].push_back(it.value);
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
