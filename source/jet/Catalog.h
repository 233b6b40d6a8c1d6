// SPDX-License-Identifier: MIT
// The system catalog: the objects of MSysObjects, the tables opened from it and where the items of
// their complex columns live. Engine internals; not part of the public API.
#pragma once

#include "jet/Internal.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace jet {

constexpr uint32_t kCatalogPage = 2; // the definition page of MSysObjects

// Reads the system catalog into f->objects; returns the catalog table, for the property blobs.
std::shared_ptr<Table> readCatalog(const std::shared_ptr<FileImpl>& f);
// The tables of the catalog by name and by id, and the tables opened. A table stays open while
// anyone holds it (a recordset, its clones, a count), so that they share one row index; the last
// few opened are also held here, for the next look-up of the same table. The others are let go:
// a file of many tables costs the memory of the few in use.
struct Database::Private {
    std::shared_ptr<FileImpl> file;
    std::shared_ptr<Table> catalog; // MSysObjects
    std::mutex mutex;
    std::unordered_map<std::string, size_t> byName; // folded name: place in file->objects
    std::unordered_map<int32_t, size_t> byId;
    std::unordered_map<std::string, std::weak_ptr<Table>> tables; // folded name: the table opened
    size_t sweepAt = 64;                                          // tables' size at which gone ones are dropped
    std::deque<std::shared_ptr<Table>> recent;                    // the last opened, most recent first
    static constexpr size_t kRecent = 16;

    void indexObjects(); // the tables of the catalog, by name and by id
    const CatalogObject* object(int32_t id) const
    {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : &file->objects[it->second];
    }
    const CatalogObject* object(const std::string& folded) const
    {
        auto it = byName.find(folded);
        return it == byName.end() ? nullptr : &file->objects[it->second];
    }
    void keep(const std::shared_ptr<Table>& t)
    {
        auto it = std::find(recent.begin(), recent.end(), t);
        if (it != recent.end())
            recent.erase(it);
        recent.push_front(t);
        if (recent.size() > kRecent)
            recent.pop_back();
    }
    std::shared_ptr<Table> open(const CatalogObject& o, bool withComplex);
    void attachComplex(TableImpl& t, const CatalogObject& owner);
};

} // namespace jet
