// SPDX-License-Identifier: MIT
// The entry points of jetcat's data module (jetcat-data.so), the part of jetcat that links the
// data-access layer. The program finds the module beside itself (the build tree) or in its
// library folder (the installed tree), never through the search path of the dynamic loader.
#pragma once

#define JETCAT_DATA_EXPORT __attribute__((visibility("default")))

extern "C" {
// The version the module was built as; the program loads no module of another version.
JETCAT_DATA_EXPORT const char* jetcat_data_version();
// Runs jetcat on the whole command line (argv[0] the program) and returns its exit status.
JETCAT_DATA_EXPORT int jetcat_data_main(int argc, char** argv);
}

// The module's file name, and the names of its entry points.
inline constexpr const char* kDataModuleFile = "jetcat-data.so";
inline constexpr const char* kDataModuleVersion = "jetcat_data_version";
inline constexpr const char* kDataModuleMain = "jetcat_data_main";
