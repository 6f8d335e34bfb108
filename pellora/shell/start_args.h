// The window program's command line: the first argument is a file to look
// up at start, whatever it looks like, except "--help"/"-h" and "--version",
// which print and end the program. Five hidden options serve the
// screenshot tool: "--screenshot OUT.png", "--screenshot-size WxH",
// "--screenshot-folder DIR", "--screenshot-tab N" (the picture tab on
// show: 0 the waveform, 1 the spectrogram) and "--screenshot-collection
// DIR" (the "Colección" window after a scan of DIR; "none": without an
// index), also written "--option=value";
// "--" ends the options, so a file named "--help" is opened as
// "pellora -- --help".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellora {

struct StartArgs {
    std::optional<std::string> file;
    bool help = false;     // print the usage and end
    bool version = false;  // print the name and version and end
    std::string screenshot;  // PNG of the window after the lookup
    std::string size = "900x1200";  // "screen": as the window opens, and a picture of the screen
    std::string folder;  // with screenshot: a folder summary instead
    std::string tab;     // with screenshot: the picture tab's index
    std::string collection;  // with screenshot: the collection's window after a scan of this folder
};

// `args` without the program name and without the options Qt has taken.
StartArgs parse_start_args(const std::vector<std::string>& args);

// "pellora 0.1.0"
std::string version_text();
// The usage shown by "--help", several lines, ending in a line break.
std::string help_text();

// Whether the window can be shown: Qt's platform, as chosen by
// QT_QPA_PLATFORM or a "-platform" argument (empty: Qt's default), and the
// display variables. A platform that draws off any screen (offscreen,
// minimal, vnc, linuxfb, eglfs) needs no display; the others need DISPLAY
// or WAYLAND_DISPLAY.
bool display_available(const std::string& platform, const std::string& display, const std::string& wayland_display);

// The platform named on the raw command line ("-platform NAME" or
// "-platform=NAME") or else by `env_platform`; empty when neither names one.
std::string chosen_platform(const std::vector<std::string>& raw_args, const std::string& env_platform);

}  // namespace pellora
