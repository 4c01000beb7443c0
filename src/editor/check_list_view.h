#pragma once

// The checklist's list control: a report list whose every change of a row's check box, by a
// click, by Space or by the program, raises wxEVT_LIST_ITEM_CHECKED or wxEVT_LIST_ITEM_UNCHECKED.

#include <wx/listctrl.h>

namespace pagewell::editor {

class CheckListView : public wxListView {
public:
    using wxListView::wxListView;

#ifdef __WXMSW__
    // wxMSW 3.2 raises the event only for a row whose check box is all of its state: the box of a
    // selected or focused row changed without one, and the change was never stored.
    bool MSWOnNotify(int id, WXLPARAM lparam, WXLPARAM* result) override;
#endif
};

}  // namespace pagewell::editor
