/*
 * Turns a zip member's stored name into a list of plain path parts. All separators become one
 * character first, so the drive test and the split need to look for that one only; each part is
 * then cleaned by itself and left out if nothing remains. "C:/a/../b?.txt." gives "a" and
 * "b_.txt": the ".." is skipped and does not take back the part before it.
 */
#include "archive/member_path.h"

#include "text/device_names.h"

#include <algorithm>

namespace pagewell::archive {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The name with a leading drive or network share cut off; "\" is the only separator by now.
std::string_view without_drive(std::string_view name) {
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':')
        return name.substr(2);
    if (name.substr(0, 2) == "\\\\") {
        const std::size_t server_end = name.find('\\', 2);
        // Server and share must both be non-empty: "\\srv\pub\a" leaves "\a", while "\\srv" stays
        // whole and gives the part "srv".
        if (server_end != std::string_view::npos && server_end > 2) {
            const std::size_t share_end = std::min(name.find('\\', server_end + 1), name.size());
            if (share_end > server_end + 1)
                return name.substr(share_end);
        }
    }
    return name;
}

std::string cleaned_part(std::string_view raw) {
    std::string part;
    for (const char c : raw) {
        switch (c) {
        case ':':
        case '<':
        case '>':
        case '|':
        case '"':
        case '?':
        case '*': part += '_'; break;
        default: part += c; break;
        }
    }
    // Trimming comes before the device test, so that the test sees the name that will be used.
    while (!part.empty() && (part.back() == '.' || part.back() == ' '))
        part.pop_back();
    if (!part.empty() && text::is_windows_device_name(part))
        part.insert(part.begin(), '_');
    return part;
}

}  // namespace

std::vector<std::string> staged_path_parts(std::string_view member_name) {
    std::string name(member_name);
    for (char& c : name)
        if (c == '/')
            c = '\\';
    const std::string_view rest = without_drive(name);

    std::vector<std::string> parts;
    std::size_t start = 0;
    // A start equal to the size still gives an empty part, which is skipped, and end + 1 then ends
    // the loop.
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('\\', start), rest.size());
        const std::string_view raw = rest.substr(start, end - start);
        start = end + 1;
        if (raw.empty() || raw == "." || raw == "..")
            continue;
        std::string part = cleaned_part(raw);
        if (!part.empty())
            parts.push_back(std::move(part));
    }
    return parts;
}

}  // namespace pagewell::archive
