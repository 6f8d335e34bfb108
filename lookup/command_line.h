// The lookup program's arguments: options first, then one file.
#pragma once

#include <string>
#include <vector>

namespace lookup::cli {

// Exit statuses of the program.
inline constexpr int kDone = 0;         // looked up, even when a web service could not be asked
inline constexpr int kNoFile = 1;       // no file given, not a readable file, or not one sample decoded
inline constexpr int kBadOption = 2;    // an option the program does not know

struct CommandLine {
    enum class Action { look_up, help, version, refuse };
    Action action = Action::look_up;
    bool json = false;
    bool alternatives = false;
    std::string path;                  // empty when no file was given
    std::vector<std::string> ignored;  // arguments after the file
    std::string error;                 // why the arguments were refused
};

// `args` without the program's name. Options are taken until the first
// argument that is not an option: that one is the file, and the rest are
// ignored. "--" ends the options; "-" alone is a file name. An argument
// that begins with "-" and is no known option refuses the whole line.
CommandLine parse(const std::vector<std::string>& args);

// The one-line usage ("Uso: lookup [opciones] [--] archivo.flac").
std::string usage_line(const std::string& program);
// What --help prints: usage, options, exit statuses.
std::string help_text(const std::string& program);
// The warning for an argument given after the file.
std::string ignored_warning(const std::string& argument);

}  // namespace lookup::cli
