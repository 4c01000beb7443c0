/*
 * Rewrites a page in one pass from "<" to "<", putting "x-" before the names to be hidden from the
 * parser and copying all other bytes unchanged. name_before_parser_input undoes this for three of
 * the names only; the others keep their prefix.
 */
#include "exchange/html_parser_input.h"

namespace pagewell::exchange {
namespace {

bool is_tag_name_end(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>';
}

// Whether `page` holds `word` at `at`, ASCII letters in either case.
bool holds_word(std::string_view page, std::size_t at, std::string_view word) {
    // `word` must be lower case, as only the page's letters are lowered.
    if (at + word.size() > page.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = page[at + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

}  // namespace

std::string parser_input(std::string_view page) {
    std::string out;
    out.reserve(page.size());
    std::size_t copied = 0;
    // Copies what is pending up to `at`, then adds the prefix; the name itself stays pending and
    // goes out with the next copy, in its own case: "</SVG>" becomes "</x-SVG>".
    auto rename_at = [&](std::size_t at) {
        out.append(page.substr(copied, at - copied));
        out += "x-";
        copied = at;
    };
    for (std::size_t lt = page.find('<'); lt != std::string_view::npos; lt = page.find('<', lt + 1)) {
        std::size_t name = lt + 1;
        if (name < page.size() && page[name] == '!') {
            if (holds_word(page, name + 1, "doctype")) rename_at(name + 1);
            continue;
        }
        if (name < page.size() && page[name] == '/') ++name;
        for (std::string_view renamed : RENAMED_TAGS) {
            // The name must end here, or "<mathx>" would be renamed too; a page cut off right
            // after the name still counts.
            std::size_t after = name + renamed.size();
            if (holds_word(page, name, renamed) &&
                (after == page.size() || is_tag_name_end(page[after]))) {
                rename_at(name);
            }
        }
    }
    out.append(page.substr(copied));
    return out;
}

std::string_view name_before_parser_input(std::string_view name) {
    for (std::string_view kept : {"x-dialog", "x-search", "x-picture"}) {
        if (name == kept) return name.substr(2);
    }
    return name;
}

}  // namespace pagewell::exchange
