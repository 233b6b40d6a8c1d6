// jetcat's command line: what to do, on which file and table, and the texts that describe it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace jetcat {

enum class Mode { Help, Version, List, Csv, Json, Scan };

struct Command {
    Mode mode = Mode::List;
    std::string file, table;
};

// The command of the arguments (without the program name); none when jetcat does not take them.
std::optional<Command> parseArguments(const std::vector<std::string>& args);

extern const char* const kUsage; // the usage lines, for a wrong command line and --help
extern const char* const kHelp;  // the rest of --help

} // namespace jetcat
