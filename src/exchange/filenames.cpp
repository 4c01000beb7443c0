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
// ignored) is the device, not a file. COM and LPT take a digit from 1 to 9 or a superscript one,
// two or three. Letters are compared in upper case, ASCII letters only: no other character
// upper-cases to one of theirs.
bool is_reserved(std::string_view base) {
    std::string upper;
    for (char c : base) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view r : plain)
        if (upper == r) return true;
    if (upper.size() < 4 || (upper.substr(0, 3) != "COM" && upper.substr(0, 3) != "LPT")) return false;
    const std::string_view number = std::string_view(upper).substr(3);
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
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
    // Programs (the import among them) take a name that begins with a dot for a hidden file.
    if (stem.front() == '.') stem.replace(0, 1, escape_char('.'));
    const std::string base = text::rstrip(std::string_view(stem).substr(0, stem.find('.')));
    if (is_reserved(base)) stem.replace(0, 1, escape_char(stem.front()));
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
