// SPDX-License-Identifier: MIT
// jetscan FILE [TABLE]: times the engine's steps on one table (open, row index, first 50 rows,
// a full decode of every value, a scan of one text column) and prints the peak memory.
// A measuring tool for the engine alone, not a test.
#include "jet/Jet.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace jet;
using Clock = std::chrono::steady_clock;

static double ms(Clock::time_point a, Clock::time_point b)
{
    // Converting to a floating-point duration keeps the fraction: 1500 microseconds come back as
    // 1.5, not 1.
    return std::chrono::duration<double, std::milli>(b - a).count();
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: jetscan FILE [TABLE]\n");
        return 2;
    }
    // Results are printed only after every step has run, so a jet::Error on the way leaves just
    // its number and text on stderr and exit code 1; a missing argument gives 2.
    try {
        auto t0 = Clock::now();
        auto db = Database::open(argv[1]);
        auto t1 = Clock::now();
        std::string name;
        if (argc > 2) {
            name = argv[2];
        } else {
            // The biggest user table.
            uint32_t best = 0;
            for (const CatalogEntry& e : db->catalog())
                if (e.type == "TABLE") {
                    // Opens each user table in turn. This falls between t1 and t2, which no
                    // printed time covers, but it does count towards the peak memory.
                    uint32_t n = db->table(e.name)->rowCount();
                    // The empty name lets the first table in even with 0 rows; after that only a
                    // larger count wins, so with 0, 7 and 7 rows the second table is kept.
                    if (name.empty() || n > best) {
                        best = n;
                        name = e.name;
                    }
                }
        }
        auto t2 = Clock::now();
        auto table = db->table(name);
        uint32_t rows = table->rowCount();
        auto t3 = Clock::now();
        // Built after t3, so the reader's construction counts towards the first 50 rows.
        RowReader reader(table);
        std::vector<Value> v;
        for (uint32_t r = 0; r < rows && r < 50; ++r)
            reader.read(r, v);
        auto t4 = Clock::now();
        uint64_t values = 0, bytes = 0;
        // Starts again at row 0, so the first 50 rows are decoded a second time here.
        for (uint32_t r = 0; r < rows; ++r) {
            reader.read(r, v);
            for (const Value& x : v) {
                values += x.kind != Value::Kind::Null;
                bytes += x.bytes.size();
            }
        }
        auto t5 = Clock::now();
        // SIZE_MAX stands for "no text column"; both the scan and its output line are then
        // skipped.
        size_t textCol = SIZE_MAX;
        for (size_t c = 0; c < table->columns().size(); ++c)
            if (table->columns()[c].type == ColumnType::Text) {
                textCol = c;
                break;
            }
        uint64_t hits = 0;
        Value one;
        if (textCol != SIZE_MAX)
            for (uint32_t r = 0; r < rows; ++r) {
                reader.read(r, textCol, one);
                // The size test comes first because an empty value has no first byte to look at.
                hits += one.bytes.size() > 0 && one.bytes[0] == '#';
            }
        auto t6 = Clock::now();
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("file            %s (version %d)\n", argv[1], db->version());
        std::printf("open+catalog    %8.2f ms\n", ms(t0, t1));
        // The damage text is fetched after all the reads, so it can include what they came across.
        std::printf("table           %s: %u rows, %zu columns%s%s\n", name.c_str(), rows, table->columns().size(),
                    table->damage().empty() ? "" : ", damage: ", table->damage().c_str());
        std::printf("row index       %8.2f ms\n", ms(t2, t3));
        std::printf("first 50 rows   %8.3f ms\n", ms(t3, t4));
        std::printf("full decode     %8.2f ms (%llu values, %llu bytes of text and binary)\n", ms(t4, t5),
                    (unsigned long long)values, (unsigned long long)bytes);
        if (textCol != SIZE_MAX)
            std::printf("one text column %8.2f ms (%s)\n", ms(t5, t6), table->columns()[textCol].name.c_str());
        // Linux gives ru_maxrss in kilobytes: 51200 prints as 50.0 MB.
        std::printf("peak RSS        %8.1f MB\n", ru.ru_maxrss / 1024.0);
        (void)hits;
    } catch (const Error& e) {
        std::fprintf(stderr, "%d %s\n", e.number, e.what());
        return 1;
    }
    return 0;
}
