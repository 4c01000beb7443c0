#include "exchange/filenames.h"

#include "store/categories.h"
#include "store/names.h"
#include "text/percent.h"
#include "text/whitespace.h"

#include <array>

namespace pagewell::exchange {

namespace {

// Characters Windows refuses in file names, plus "%", which introduces the escape: escaping every
// "%" of a name is what keeps the mapping reversible.
bool is_unsafe(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20) return true;
    switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case '%':
            return true;
        default:
            return false;
    }
}

// Windows device names: a file whose name before the first dot is one of these (trailing blanks
// ignored) is the device, not a file.
bool is_reserved(std::string_view upper) {
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view r : plain)
        if (upper == r) return true;
    return upper.size() == 4 && (upper.substr(0, 3) == "COM" || upper.substr(0, 3) == "LPT") && upper[3] >= '1' &&
           upper[3] <= '9';
}

// Upper case of the ASCII letters only. Enough to recognise device names: no character outside
// ASCII upper-cases to one of their letters or digits, so a part holding one is never a device.
bool ascii_upper(std::string_view in, std::string& out) {
    out.clear();
    for (char c : in) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return true;
}

}  // namespace

std::string escape_char(char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto u = static_cast<unsigned char>(c);
    return {'%', hex[u >> 4], hex[u & 0x0F]};
}

std::string to_filename(std::string_view name) {
    std::string stem;
    stem.reserve(name.size());
    for (char c : name) {
        if (is_unsafe(c))
            stem += escape_char(c);
        else
            stem.push_back(c);
    }
    if (stem.empty()) stem = UNTITLED_NAME;
    // Windows drops a final dot or blank; after the escape the stem ends in a hex digit.
    if (stem.back() == '.' || stem.back() == ' ') stem.replace(stem.size() - 1, 1, escape_char(stem.back()));
    std::string upper;
    const std::string base = text::rstrip(std::string_view(stem).substr(0, stem.find('.')));
    if (ascii_upper(base, upper) && is_reserved(upper)) stem.replace(0, 1, escape_char(stem.front()));
    return stem;
}

std::string from_filename(std::string_view stem) {
    std::string name = store::normalize_name(text::percent_decode(stem));
    if (name.empty()) name = UNTITLED_NAME;
    return name;
}

std::string export_name(const DirectoryTree& tree, std::int64_t category_id) {
    if (category_id == store::ROOT_CATEGORY_ID) return store::ROOT_DISPLAY_NAME;
    return tree.category(category_id).name;
}

std::string note_file_extension(const store::Note& note) {
    return note.kind == store::CHECKLIST ? ".md" : ".txt";
}

}  // namespace pagewell::exchange
