// The stored form of an attachment's file: a small header, then the file's bytes, deflated or plain.
#include "Internal.h"

namespace jet {

std::string attachmentBytes(std::string_view) { return {}; }

} // namespace jet
