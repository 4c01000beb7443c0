#include "store/checklist.h"

#include "text/lines.h"
#include "text/whitespace.h"

namespace pagewell::store {

namespace {

// Matches a whole trimmed line against "- [", a mark of blank, "x" or "X", "]", at most one blank,
// then the rest. The prefix is ASCII, so bytes can be compared directly.
bool read_item_line(std::string_view line, ChecklistItem& item) {
    if (line.size() < 5 || line.substr(0, 3) != "- [" || line[4] != ']') return false;
    const char mark = line[3];
    if (mark != ' ' && mark != 'x' && mark != 'X') return false;
    std::string_view rest = line.substr(5);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    item.checked = mark != ' ';
    item.text = text::strip(rest);
    return true;
}

}  // namespace

std::vector<ChecklistItem> parse_checklist(std::string_view content) {
    std::vector<ChecklistItem> items;
    if (content.empty()) return items;
    for (const std::string& raw : text::splitlines(content)) {
        const std::string line = text::strip(raw);
        ChecklistItem item;
        if (!read_item_line(line, item)) {
            item.checked = false;
            item.text = line;
        }
        if (!item.text.empty()) items.push_back(std::move(item));
    }
    return items;
}

std::string format_checklist(const std::vector<ChecklistItem>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += '\n';
        out += items[i].checked ? "- [x] " : "- [ ] ";
        out += items[i].text;
    }
    return out;
}

}  // namespace pagewell::store
