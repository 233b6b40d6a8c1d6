// Index definitions of a table definition: the real indexes (the keys Access keeps) and the logical
// indexes the user sees (a name, the real index it uses, whether it is the primary key).
#include "Internal.h"

namespace jet {

void TableImpl::loadIndexes(const uint8_t*, size_t, size_t, uint32_t, uint32_t) { indexes.clear(); }

const std::vector<Index>& Table::indexes() const { return t->indexes; }
const std::vector<Column>& Table::hiddenColumns() const { return t->hidden; }

ComplexItems Table::complexItems(const Column&) const { return {}; }

} // namespace jet
