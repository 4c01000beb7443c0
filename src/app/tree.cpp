// The directory tree: filling it from the store and the display path of an item.

#include "app/application.h"

#include "app/browse.h"
#include "app/wx_text.h"
#include "store/categories.h"

#include <wx/wupdlock.h>

#include <algorithm>
#include <vector>

namespace pagewell::app {

wxIMPLEMENT_DYNAMIC_CLASS(NoteTree, wxTreeCtrl);

NoteTree::~NoteTree() {
    // The toolkit's own end frees whatever is left by recursion. No handler of the window may
    // hear about it: the controls around are being destroyed.
    const wxEventBlocker quiet(this);
    if (const wxTreeItemId root = GetRootItem(); root.IsOk())
        delete_descendants(root);
}

int NoteTree::OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b) {
    return compare_names(utf8(GetItemText(a)), utf8(GetItemText(b)));
}

void NoteTree::delete_descendants(const wxTreeItemId& top) {
    // After the items below an item's children are gone, its DeleteChildren removes leaves only.
    struct Step {
        wxTreeItemId item;
        bool children_emptied;
    };
    std::vector<Step> stack{{top, false}};
    while (!stack.empty()) {
        if (stack.back().children_emptied) {
            DeleteChildren(stack.back().item);
            stack.pop_back();
            continue;
        }
        stack.back().children_emptied = true;
        const wxTreeItemId item = stack.back().item;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie))
            if (GetChildrenCount(child, false) > 0)
                stack.push_back({child, false});
    }
}

void Application::load_cats(const wxTreeItemId& parent_item, std::int64_t parent_id) {
    // Read before anything changes, so a failing query leaves the tree as it was.
    const std::vector<store::Category> categories = store::get_all_categories();

    category_items = {{parent_id, parent_item}};
    // One repaint for the whole fill; thawed on every way out.
    wxWindowUpdateLocker frozen(notetree);
    _append_category_children(parent_item, parent_id, categories);
    notetree->Expand(parent_item);
    notetree->SelectItem(parent_item);
}

void Application::_append_category_children(const wxTreeItemId& parent_item, std::int64_t parent_id,
                                            const std::vector<store::Category>& categories) {
    const std::vector<TreeEntry> plan = plan_tree(categories, parent_id);
    std::vector<wxTreeItemId> items;
    items.reserve(plan.size());
    for (const TreeEntry& entry : plan) {
        const wxTreeItemId& under = entry.parent == TreeEntry::NO_PARENT ? parent_item : items[entry.parent];
        const wxTreeItemId item = notetree->AppendItem(under, wxs(entry.category.name));
        notetree->SetItemData(item, new TreeItemData(entry.category.id, entry.category.parent_id));
        category_items[entry.category.id] = item;
        items.push_back(item);
    }
}

std::string Application::tree_item_path(const wxTreeItemId& item) const {
    std::vector<std::string> texts;
    for (wxTreeItemId at = item; at.IsOk(); at = notetree->GetItemParent(at))
        texts.push_back(utf8(notetree->GetItemText(at)));
    std::reverse(texts.begin(), texts.end());
    return join_tree_path(texts);
}

}  // namespace pagewell::app
