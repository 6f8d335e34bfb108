// The window program's command line: the first argument is a file to look
// up at start, whatever it looks like. Three hidden options serve the
// screenshot tool: "--screenshot OUT.png", "--screenshot-size WxH" and
// "--screenshot-folder DIR" (also written "--option=value"); "--" ends them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellora {

struct StartArgs {
    std::optional<std::string> file;
    std::string screenshot;  // PNG of the window after the lookup
    std::string size = "900x1200";
    std::string folder;  // with screenshot: a folder summary instead
};

// `args` without the program name and without the options Qt has taken.
StartArgs parse_start_args(const std::vector<std::string>& args);

}  // namespace pellora
