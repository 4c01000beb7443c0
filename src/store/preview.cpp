#include "store/preview.h"

#include "store/names.h"
#include "text/case.h"
#include "text/unicode.h"
#include "text/whitespace.h"

#include <algorithm>
#include <cstdint>

namespace pagewell::store {

namespace {

using std::int64_t;

int64_t length_of(const std::u32string& s) { return static_cast<int64_t>(s.size()); }

std::u32string truncated(const std::u32string& text, std::size_t max_length) {
    if (text.size() <= max_length) return text;
    if (max_length <= 3) return text.substr(0, max_length);
    std::u32string head = text.substr(0, max_length - 3);
    while (!head.empty() && text::is_space(head.back())) head.pop_back();
    return head + U"...";
}

// Position, in `line` itself, of the first match of the lowered query in the lowered line, or -1.
// Lowering can lengthen a text ("İ" becomes two code points), so the match is sought in the
// lowered line as a whole (context such as a final sigma counts) and its position is then mapped
// back through the lowered length of each character before it.
int64_t find_lowered(const std::u32string& line, const std::u32string& lowered_query) {
    const std::size_t at = text::lower(line).find(lowered_query);
    if (at == std::u32string::npos) return -1;
    std::size_t lowered_so_far = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char32_t c = line[i];
        lowered_so_far += c < 0x80 ? 1 : text::lower(std::u32string_view(&c, 1)).size();
        // A match that starts inside a character's lowered form starts at that character.
        if (lowered_so_far > at) return static_cast<int64_t>(i);
    }
    return static_cast<int64_t>(line.size());
}

}  // namespace

std::string _truncate_preview(std::string_view text, std::size_t max_length) {
    return text::to_utf8(truncated(text::to_u32(text), max_length));
}

std::string make_search_preview(std::string_view note_name, std::string_view content, std::string_view query_text,
                                std::size_t max_length) {
    const std::u32string query = text::to_u32(normalize_name(query_text));
    std::string_view source = !content.empty() ? content : note_name;
    if (source.empty()) return {};

    std::u32string one_line = text::collapse_whitespace(text::to_u32(source));
    if (query.empty()) return text::to_utf8(truncated(one_line, max_length));

    const std::u32string lowered_query = text::lower(query);
    int64_t match_index = find_lowered(one_line, lowered_query);
    if (match_index < 0 && !note_name.empty()) {
        std::u32string name_line = text::collapse_whitespace(text::to_u32(note_name));
        match_index = find_lowered(name_line, lowered_query);
        if (match_index >= 0) one_line = std::move(name_line);
    }
    if (match_index < 0) return text::to_utf8(truncated(one_line, max_length));

    const int64_t max = static_cast<int64_t>(max_length);
    const int64_t line_length = length_of(one_line);
    const int64_t context = std::max<int64_t>(0, (max - length_of(query)) / 2);
    int64_t start = std::max<int64_t>(0, match_index - context);
    const int64_t end = std::min(line_length, start + max);
    start = std::max<int64_t>(0, end - max);

    std::u32string preview = text::strip(std::u32string_view(one_line).substr(
        static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    if (start > 0) preview.insert(0, U"...");
    if (end < line_length) preview += U"...";
    return text::to_utf8(preview);
}

}  // namespace pagewell::store
