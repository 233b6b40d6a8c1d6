// SPDX-License-Identifier: MIT
// Writes the damaged files of the damage benchmark (bench/sqlite.sh), which the fixture writer
// alone does not make:
//   bench_craft duplicates N OUT   a table "Dup" of N rows whose primary key ID repeats: the first
//                                  two rows hold 0 and 1, every later row 1 again (N - 2 rows that
//                                  SQLite refuses), and a Text column
//   bench_craft unmapped N OUT     N tables of two columns and no rows ("U000001".."), every table
//                                  definition's usage map pointer set to page 0: each table is
//                                  found by a search of every page
#include "support/JetWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kUsageMapPointer = 55; // in a Jet 4 table definition page

int duplicates(std::uint64_t n, const std::string& out)
{
    jetwriter::Database db;
    auto& t = db.table("Dup");
    t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 40);
    jetwriter::Index pk;
    pk.name = "PrimaryKey";
    pk.primary = pk.unique = pk.required = true;
    pk.columns = {{"ID", true}};
    t.index(pk);
    t.generate(n, [](std::uint64_t i, jetwriter::Row& r) {
        r = {std::int64_t(i < 2 ? i : 1), "name " + std::to_string(i)};
    });
    db.write(out);
    return 0;
}

int unmapped(std::uint64_t n, const std::string& out)
{
    jetwriter::Database db;
    char name[16];
    for (std::uint64_t i = 1; i <= n; ++i) {
        std::snprintf(name, sizeof name, "U%06llu", static_cast<unsigned long long>(i));
        db.table(name).column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 20);
    }
    db.write(out);
    std::vector<char> data;
    {
        std::ifstream in(out, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Every definition page after the catalog's: its usage map pointer at page 0, row 0.
    std::size_t patched = 0;
    for (std::size_t at = 3 * kPage; at + kPage <= data.size(); at += kPage)
        if (data[at] == 0x02 && data[at + 1] == 0x01) {
            for (std::size_t k = 0; k < 4; ++k)
                data[at + kUsageMapPointer + k] = 0;
            ++patched;
        }
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(data.data(), std::streamsize(data.size()));
    if (!o)
        throw std::runtime_error("cannot write " + out);
    std::printf("tables=%llu patched=%zu\n", static_cast<unsigned long long>(n), patched);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (argc == 4 && (mode == "duplicates" || mode == "unmapped")) {
            const std::uint64_t n = std::strtoull(argv[2], nullptr, 10);
            return mode == "duplicates" ? duplicates(n, argv[3]) : unmapped(n, argv[3]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_craft: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: bench_craft duplicates N OUT | bench_craft unmapped N OUT\n");
    return 2;
}
