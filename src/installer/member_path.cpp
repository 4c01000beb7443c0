/*
 * Turns a zip member's stored name into a list of plain path parts. staged_path_parts first makes
 * "\" the only separator, which without_drive relies on, then splits the rest and runs the parts
 * through cleaned_part. For "C:/a/../nul.txt" the result is "a" and "_nul.txt": ".." is dropped,
 * not resolved against the part before it.
 */
#include "installer/member_path.h"

#include <array>

namespace pagewell::installer {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The name with a leading drive or network share cut off; "\" is the only separator by now.
std::string_view without_drive(std::string_view name) {
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':')
        return name.substr(2);
    if (name.substr(0, 2) == "\\\\") {
        const std::size_t server_end = name.find('\\', 2);
        // In "\\server\share\a" the server ends at 8 and the share at 14, which leaves "\a". If
        // the server or share name is missing, nothing is cut here.
        if (server_end != std::string_view::npos && server_end > 2) {
            const std::size_t share_end = std::min(name.find('\\', server_end + 1), name.size());
            if (share_end > server_end + 1)
                return name.substr(share_end);
        }
    }
    return name;
}

// Windows opens the device, not a file, for these names, whatever follows the first dot.
bool is_device_name(std::string_view part) {
    std::string stem(part.substr(0, part.find('.')));
    // Blanks before the dot do not count, so "con .txt" is trimmed to "con" and still matches.
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = ascii_upper(c);
    static const std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    for (const std::string_view device : plain)
        if (stem == device)
            return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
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
    // Trimming also empties parts such as ".. " or "...", which the caller's test for ".." does
    // not catch.
    while (!part.empty() && (part.back() == '.' || part.back() == ' '))
        part.pop_back();
    if (!part.empty() && is_device_name(part))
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
    // The last part has end at rest.size(), so start moves one past it and the loop ends; an empty
    // rest takes one turn and yields nothing.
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

}  // namespace pagewell::installer
