#include "exchange/filenames.h"

#include "store/categories.h"
#include "store/names.h"
#include "text/device_names.h"
#include "text/percent.h"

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
    // The escape changes the first letter, which is enough to make a device name a file name.
    if (text::is_windows_device_name(stem)) stem.replace(0, 1, escape_char(stem.front()));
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
