// The commands on the checklist's existing items: its keys, renaming in place, deleting, moving,
// removing the checked items and unchecking all. Each structural change hands the new sequence of
// items to the refill, which selects a row and stores the list.

#include "app/application.h"

#include "app/wx_text.h"
#include "editor/checklist_edits.h"
#include "store/names.h"
#include "text/lines.h"

#include <wx/msgdlg.h>

namespace pagewell::app {

namespace {

// Only Yes goes on; the questions are about losing items.
bool confirmed(wxWindow* parent, const std::string& question, const char* caption) {
    return wxMessageBox(wxs(question), wxs(caption), wxYES_NO | wxICON_WARNING, parent) == wxYES;
}

}  // namespace

void Application::on_checklist_keydown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE)
        clear_note_editor(true);
    else if (key == WXK_DELETE)
        delete_checklist_item();
    else if (key == WXK_F2)
        edit_checklist_item();
    else if (key == WXK_UP && event.ControlDown())
        move_checklist_item(-1);
    else if (key == WXK_DOWN && event.ControlDown())
        move_checklist_item(1);
#ifndef __WXMSW__
    // The Windows list turns Space into a click on the row's check box; the toolkit's own list
    // elsewhere only raises an activation for it, and a keyboard user could check nothing.
    // Checking the box here takes the click's way, its handler beeping and storing the list.
    else if (key == WXK_SPACE && !event.HasModifiers())
        toggle_current_checklist_item();
#endif
    else
        event.Skip();
}

void Application::toggle_current_checklist_item() {
    long index = checklist->GetFocusedItem();
    if (index == -1)
        index = checklist->GetFirstSelected();
    if (index != -1)
        checklist->CheckItem(index, !checklist->IsItemChecked(index));
}

void Application::edit_checklist_item() {
    const long index = checklist->GetFirstSelected();
    if (index != -1)
        checklist->EditLabel(index);
}

void Application::on_checklist_item_edited(wxListEvent& event) {
    if (event.IsEditCancelled())
        return;
    const std::string typed = utf8(event.GetLabel());
    // A pasted line break would store a second line, read back as a second item.
    const std::string one_line = text::line_breaks_to_blanks(typed);
    if (store::normalize_name(one_line).empty()) {
        event.Veto();
        return;
    }
    if (one_line != typed) {
        event.Veto();
        checklist->SetItemText(event.GetIndex(), wxs(one_line));
    }
    // The control takes an accepted label only once this handler has returned; the save reads it
    // after that, blanks around it kept as typed.
    CallAfter([this] { save_checklist(); });
}

void Application::delete_checklist_item() {
    const long index = checklist->GetFirstSelected();
    if (index == -1)
        return;
    std::vector<store::ChecklistItem> items = checklist_items();
    const std::string question = editor::delete_item_question(items[static_cast<std::size_t>(index)].text);
    if (!confirmed(this, question, editor::DELETE_ITEM_CAPTION))
        return;
    items.erase(items.begin() + index);
    // The item that moved up into the gap is selected, or the new last one.
    replace_checklist_items(items, index);
}

void Application::move_checklist_item(int step) {
    const long index = checklist->GetFirstSelected();
    if (index == -1)
        return;
    if (auto moved = editor::swapped_with_neighbour(checklist_items(), index, step))
        replace_checklist_items(*moved, index + step);
}

void Application::remove_checked_items() {
    const std::vector<store::ChecklistItem> items = checklist_items();
    const std::vector<store::ChecklistItem> remaining = editor::open_items(items);
    const std::size_t removed = items.size() - remaining.size();
    if (removed == 0)
        return;
    if (confirmed(this, editor::remove_checked_question(removed), editor::REMOVE_CHECKED_CAPTION))
        replace_checklist_items(remaining, 0);
}

void Application::uncheck_all_items() {
    // Without a selected row the refill selects the first.
    replace_checklist_items(editor::all_unchecked(checklist_items()), checklist->GetFirstSelected());
}

}  // namespace pagewell::app
