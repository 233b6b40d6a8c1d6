// SPDX-License-Identifier: MIT
// Damaged-file maker: a small, independent reading of the page layout of Access files (enough to
// find table definitions, data and long-value pages, usage maps and row pointers) and a seeded
// generator of edits that damage them the way real files get damaged.
//
// A mutant is a base file plus a list of edits. The list (a "recipe") is written down as text, so a
// failure can be kept and replayed without keeping the file when the base is a file we may not copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace robust {

using Bytes = std::vector<uint8_t>;

struct Edit {
    enum class Kind { Write, Truncate } kind = Kind::Write;
    uint64_t offset = 0; // Write: where; Truncate: the new length
    Bytes bytes;         // Write only
};

struct Recipe {
    std::string base;  // "corpus:NAME", "fixture:NAME" or "file:NAME" (next to the recipe)
    uint64_t seed = 0; // the run seed and the mutant's number, for the record
    uint64_t mutant = 0;
    std::vector<std::string> what; // one line per mutation, for people
    std::vector<Edit> edits;
    // When above the edited file's length: the file is made this long, the rest a hole (a sparse
    // file, as big as the format allows while costing nothing on disk).
    uint64_t sparseSize = 0;
};

Bytes applyEdits(const Bytes& base, const std::vector<Edit>& edits);

std::string recipeToText(const Recipe&);
// Throws std::runtime_error on a malformed recipe.
Recipe recipeFromText(const std::string& text);

// What the mutator knows of a file's pages.
struct Layout {
    int format = 4; // 3 = Jet 3 (2 KB pages), 4 = Jet 4 and ACE (4 KB pages)
    uint32_t pageSize = 4096;
    uint32_t pages = 0;
    std::vector<uint32_t> tdefPages, dataPages, lvalPages, mapPages;
    // Header of a data page and of a table definition, per format.
    uint32_t rowCountAt() const { return format == 3 ? 8 : 12; }
    uint32_t rowTableAt() const { return format == 3 ? 10 : 14; }
};

Layout readLayout(const Bytes& file);

// Makes mutant number `mutant` of `base` for a run seeded with `seed`. Deterministic.
Recipe makeMutant(const Bytes& base, const Layout& layout, const std::string& baseName, uint64_t seed, uint64_t mutant);

} // namespace robust
