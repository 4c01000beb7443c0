#pragma once

// A checklist's items live in the note's text, one per line: "- [x] done" or "- [ ] open".

#include <string>
#include <string_view>
#include <vector>

namespace pagewell::store {

struct ChecklistItem {
    bool checked = false;
    std::string text;

    bool operator==(const ChecklistItem&) const = default;
};

// Reads every line (any line break, CRLF counting once) trimmed of white space. A line that is
// wholly "- [" + blank, "x" or "X" + "]" + an optional blank + text is an item with that text
// trimmed; any other line is an open item with the whole line as its text. Lines left without
// text are dropped.
std::vector<ChecklistItem> parse_checklist(std::string_view content);

// "- [x] text" or "- [ ] text" per item, texts unchanged, joined with "\n" and no final line end.
std::string format_checklist(const std::vector<ChecklistItem>& items);

}  // namespace pagewell::store
