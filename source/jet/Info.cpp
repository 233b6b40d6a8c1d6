// What the database definition page tells of the file as a whole.
#include "Internal.h"

namespace jet {

Database::Info fileInfo(const FileImpl& f)
{
    Database::Info i;
    i.version = f.version;
    i.codePage = f.codePage;
    i.sortOrder = f.sortOrder;
    i.encrypted = f.encrypted();
    return i;
}

} // namespace jet
