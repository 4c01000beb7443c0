#include "app/browse.h"

#include "platform/platform.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pagewell::app {

namespace {

unsigned char ascii_lower_byte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Byte-wise three-way comparison, optionally folding A-Z, shorter text first on a common prefix.
int compare_bytes(std::string_view a, std::string_view b, bool fold) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (fold) {
            x = ascii_lower_byte(x);
            y = ascii_lower_byte(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int compare_names(std::string_view a, std::string_view b) {
    if (int folded = compare_bytes(a, b, true))
        return folded;
    return compare_bytes(a, b, false);
}

std::vector<TreeEntry> plan_tree(const std::vector<store::Category>& categories, std::int64_t top_id) {
    // Children by parent, each group in the given order; the root never appears below anything.
    std::map<std::int64_t, std::vector<const store::Category*>> children;
    for (const store::Category& c : categories) {
        if (c.id == store::ROOT_CATEGORY_ID || !c.parent_id)
            continue;
        children[*c.parent_id].push_back(&c);
    }

    // Depth first without recursion, so a deeply nested store cannot exhaust the stack. Each
    // stack frame is a parent still being filled and the next of its children to append.
    struct Frame {
        std::int64_t id;
        std::size_t plan_index;
        std::size_t next_child = 0;
    };
    std::vector<TreeEntry> plan;
    std::vector<Frame> stack{{top_id, TreeEntry::NO_PARENT}};
    // A parent id may be listed once only: a directory reached again (possible only when the top
    // itself sits in a cycle) would repeat its subtree forever.
    std::map<std::int64_t, bool> visited{{top_id, true}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        auto group = children.find(frame.id);
        if (group == children.end() || frame.next_child >= group->second.size()) {
            stack.pop_back();
            continue;
        }
        const store::Category& child = *group->second[frame.next_child++];
        if (visited[child.id])
            continue;
        visited[child.id] = true;
        plan.push_back(TreeEntry{child, frame.plan_index});
        stack.push_back(Frame{child.id, plan.size() - 1});
    }
    return plan;
}

std::string join_tree_path(const std::vector<std::string>& texts_top_down) {
    std::string path;
    for (std::size_t i = 0; i < texts_top_down.size(); ++i) {
        if (i > 0)
            path += " / ";
        path += texts_top_down[i];
    }
    return path.empty() ? std::string(store::ROOT_DISPLAY_NAME) : path;
}

std::string note_row_text(const store::Note& note) {
    if (note.kind == store::CHECKLIST)
        return note.name + ", checklist";
    return note.name;
}

std::string note_dates_text(const store::Note& note) {
    const auto local_text = [](const store::StoredTime& stored) -> std::string {
        if (const auto* utc = std::get_if<text::DateTime>(&stored))
            return text::format_datetime(platform::utc_to_local(*utc), "%H:%M %d/%m/%Y");
        return std::get<std::string>(stored);
    };
    std::string dates;
    const std::pair<const char*, const std::optional<store::StoredTime>*> parts[] = {
        {"Modified", &note.modified_at}, {"created", &note.created_at}};
    for (const auto& [label, time] : parts) {
        if (!*time)
            continue;
        if (!dates.empty())
            dates += ", ";
        dates += std::string(label) + " " + local_text(**time);
    }
    return dates;
}

int list_column_width(int outer_width) {
    return std::max(25, outer_width - 5);
}

long row_after_delete(long deleted_row, long rows_left) {
    return std::min(deleted_row, rows_left - 1);
}

}  // namespace pagewell::app
