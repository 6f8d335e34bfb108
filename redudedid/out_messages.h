// The meter's three output streams and its logger.
//
// Each call writes its whole line with one write() on descriptor 2 (messages,
// errors) or 1 (results), so lines of worker threads never mix and a caller
// that redirects those descriptors catches everything at once.
#pragma once

#include <string>
#include <string_view>

namespace redudedid {

void print_msg(std::string_view text);  // message stream: text + "\n"
void print_out(std::string_view text);  // output stream: text + "\n"
void print_err(std::string_view text);  // error stream: "Error: " + text + " \n"
// Text + "\n" on standard error whatever the quiet mode (usage errors).
void print_stderr(std::string_view text);
void flush_msg();
void flush_out();
void flush_err();

// Drops messages from now on (results and errors still appear); stays for the process.
void set_quiet_msg();
bool is_quiet_msg();

// Logger "ovralog": lines of time stamp, logger name, level name and message
// joined by " - " on standard error.
enum class LogLevel { debug = 10, info = 20, warning = 30, error = 40 };
void init_log(LogLevel level = LogLevel::debug);
// Switches off every record at `level` and below, for the whole process.
void disable_log(LogLevel level);
bool log_enabled(LogLevel level);
void ovra_log_debug(std::string_view message);
void ovra_log_info(std::string_view message);

}  // namespace redudedid
