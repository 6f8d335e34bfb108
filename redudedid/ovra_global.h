// Identity of the meter and tests for its optional components.
#pragma once

#include <string>

namespace redudedid {

std::string get_exe_name();      // "redudedid"
std::string ovra_version();      // the build's version, "UNDEF" when unknown
std::string get_name_version();  // "redudedid " + version
inline constexpr int min_dr() { return -10000; }

// Web addresses shown in the help text and in messages.
std::string algorithm_url();
std::string dr_database_url();
std::string documentation_url();

}  // namespace redudedid
