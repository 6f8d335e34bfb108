// The meter's command-line entry. Re-runnable in one process; never exits.
#pragma once

#include <string>
#include <vector>

namespace redudedid {

// args[0] is the program name ("redudedid"). Returns the exit status:
// 0, 1 (not measured, or a component is missing) or 2 (usage error).
int ovra_main(const std::vector<std::string>& args);

}  // namespace redudedid
