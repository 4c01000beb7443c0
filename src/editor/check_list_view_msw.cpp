/*
 * Passes each notification to the toolkit first, then raises the check event for box changes the
 * toolkit left out. The toolkit's result is returned on every path, so the added event never
 * changes the answer.
 */
#include "editor/check_list_view.h"

#include <wx/msw/wrapcctl.h>

namespace pagewell::editor {

bool CheckListView::MSWOnNotify(int id, WXLPARAM lparam, WXLPARAM* result) {
    const bool processed = wxListView::MSWOnNotify(id, lparam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header->hwndFrom != static_cast<HWND>(GetHWND()) || header->code != LVN_ITEMCHANGED)
        return processed;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
    if (!(change->uChanged & LVIF_STATE) || change->iItem == -1)
        return processed;
    // Checking a selected row gives uNewState 0x2002: masked, new_box is 0x2000 against an old
    // 0x1000, and the leftover selected bit shows that the event is still owed.
    const UINT old_box = change->uOldState & LVIS_STATEIMAGEMASK;
    const UINT new_box = change->uNewState & LVIS_STATEIMAGEMASK;
    // A row without a box yet is a new row; a state that is the box alone had its event raised
    // by the toolkit.
    if (old_box == 0 || new_box == old_box || change->uNewState == new_box)
        return processed;
    wxEventType type = wxEVT_NULL;
    if (new_box == INDEXTOSTATEIMAGEMASK(1))
        type = wxEVT_LIST_ITEM_UNCHECKED;
    else if (new_box == INDEXTOSTATEIMAGEMASK(2))
        type = wxEVT_LIST_ITEM_CHECKED;
    else
        return processed;
    wxListEvent event(type, GetId());
    event.SetEventObject(this);
    event.m_itemIndex = change->iItem;
    event.m_item.SetId(change->iItem);
    // GetItem fills only what the mask names, so the mask is set first.
    event.m_item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE | wxLIST_MASK_DATA);
    GetItem(event.m_item);
    HandleWindowEvent(event);
    return processed;
}

}  // namespace pagewell::editor
