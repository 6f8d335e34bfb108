#include "collection/cli/engine_path.h"

namespace collection::cli {

std::filesystem::path engine_path() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::path(kEngineName);  // no /proc: execv then says that it is not found
    const fs::path beside = self.parent_path() / kEngineName;
    if (fs::exists(beside, ec)) return beside;
    return (self.parent_path() / PELLORA_SCAN_ENGINE_FROM_BIN / kEngineName).lexically_normal();
}

}  // namespace collection::cli
