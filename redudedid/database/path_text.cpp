/*
 * Rewrites path texts and picks unused backup names, working on strings and writing nothing to
 * disk. Expansion replaces the leading "~" first and then the variables, while absolute_normal is
 * a separate step that expands nothing. A caller that needs both must expand first, since a text
 * made absolute no longer begins with "~".
 */
#include "redudedid/database/path_text.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace redudedid {
namespace {

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string expand_user(const std::string& text) {
    if (text.empty() || text[0] != '~') return text;
    const auto slash = text.find('/');
    // For "~user/music" the slash is at 5, so four characters from position 1 give "user". Without
    // a slash the rest of the text is the name.
    const std::string user = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home;
    if (user.empty()) {
        if (const char* h = std::getenv("HOME")) home = h;
        else if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
    } else if (const passwd* pw = ::getpwnam(user.c_str())) {
        home = pw->pw_dir;
    }
    // An unknown user or an empty HOME leaves the text as typed.
    if (home.empty()) return text;
    // The rest of the text starts with its own slash, so "/home/u/" plus "/x" would otherwise
    // double it.
    if (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + (slash == std::string::npos ? "" : text.substr(slash));
}

// One pass from left to right. Inserted values are not scanned again, so a "$" inside a value
// stays as it is.
std::string expand_vars(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            out += text[i++];
            continue;
        }
        std::size_t start = i + 1, end = start;
        bool braced = start < text.size() && text[start] == '{';
        std::string name;
        if (braced) {
            const auto close = text.find('}', start + 1);
            if (close == std::string::npos) {
                // With no closing brace only the "$" is copied, and the scan goes on with the text
                // after it.
                out += text[i++];
                continue;
            }
            name = text.substr(start + 1, close - start - 1);
            end = close + 1;
        } else {
            while (end < text.size() && name_char(text[end])) ++end;
            name = text.substr(start, end - start);
        }
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            out += value;
        } else {
            out += text.substr(i, end - i);
        }
        // For a lone "$" the end is still i + 1, so the scan moves on by one character and cannot
        // stall.
        i = end > i + 1 ? end : i + 1;
    }
    return out;
}

}  // namespace

std::string expand_user_and_vars(const std::string& text) {
    return expand_vars(expand_user(text));
}

std::string absolute_normal(const std::string& text) {
    std::error_code ec;
    std::filesystem::path p(text);
    if (!p.is_absolute()) p = std::filesystem::current_path(ec) / p;
    // Normalising keeps a trailing slash, so "/a/b/" needs the loop below; its size test leaves
    // the root "/" intact.
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string folder_part(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // For "/c.db" the substring would be empty, which already stands for a path without a folder.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string free_backup_name(const std::string& path, const std::string& suffix) {
    std::error_code ec;
    std::string candidate = path + suffix;
    // Looks at the link itself, so a dangling link also counts as a taken name.
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)); ++n)
        candidate = path + suffix + "." + std::to_string(n);
    return candidate;
}

}  // namespace redudedid
