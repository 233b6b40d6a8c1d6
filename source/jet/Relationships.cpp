// Relationships between tables, as MSysRelationships stores them: one row for each pair of columns.
#include "Internal.h"

namespace jet {

std::vector<Relationship> Database::relationships() { return {}; }

} // namespace jet
