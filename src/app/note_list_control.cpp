// How the program tells the note list of the rows it selects, fills and removes. The toolkit's
// list keeps its own idea of them: the current row (which the arrow keys move from and a screen
// reader announces), the count of selected rows, and on wxGTK the anchor row that Shift+arrow
// selects from. Every change must leave that idea within the rows the list holds, with a current
// row whenever it has rows.

#include "app/application.h"

#include <wx/event.h>
#include <wx/gdicmn.h>

namespace pagewell::app {

namespace {

// wxGTK's list moves its anchor only on the user's own clicks and keys: rows that the program
// removes, refills or selects leave it where it was, past the end of a shorter list or nowhere at
// all in a new one, and the next Shift+arrow reaches for a row that is not there. A left click
// with Ctrl held, let go over any row, anchors the selection at the current row and changes
// nothing else; Windows' own list keeps its anchor itself.
void anchor_at_current_row([[maybe_unused]] wxListView* list) {
#ifndef __WXMSW__
    const long current = list->GetFocusedItem();
    // The rows are drawn by the list's only child, which takes the list's mouse events.
    if (current == -1 || list->GetChildren().GetCount() != 1)
        return;
    // The list ignores clicks while the positions of its rows are out of date.
    list->Update();
    wxRect rect;
    if (!list->GetItemRect(current, rect))
        return;
    wxWindow* rows = list->GetChildren().GetFirst()->GetData();
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(wxPoint(rect.x + 1, rect.y + rect.height / 2));
    release.SetControlDown(true);
    release.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(release);
#endif
}

}  // namespace

void Application::select_note_row(long row) {
    // One row alone: rows selected before would otherwise stay selected beside it.
    for (long other = notelist->GetFirstSelected(); other != -1; other = notelist->GetNextSelected(other))
        if (other != row)
            notelist->Select(other, false);
    notelist->Select(row);
    notelist->Focus(row);
    anchor_at_current_row(notelist);
}

void Application::delete_note_row(long row) {
    // wxGTK's list keeps the count of its selected rows apart from the rows and does not count a
    // deleted row out of it. One too many, the next key that moves the selection deselects "the
    // other rows" past the end of the list when one row is left. A row deselected before it goes
    // leaves the count right.
    notelist->Select(row, false);
    notelist->DeleteItem(row);
    anchor_at_current_row(notelist);
}

void Application::note_rows_filled() {
#ifndef __WXMSW__
    // wxGTK's list takes its first row for the current one only as it gains the focus: filled
    // while it has the focus already, it would have none, and its arrow keys would do nothing.
    // (Windows' list without a current row starts from its first row at the first arrow key.)
    if (notelist->GetItemCount() > 0 && notelist->GetFocusedItem() == -1)
        notelist->Focus(0);
#endif
    anchor_at_current_row(notelist);
}

}  // namespace pagewell::app
