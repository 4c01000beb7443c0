// The editor's own keys: Ctrl+S saves, F5 types the time, Esc closes the note, the menu key and
// Shift+F10 open the editor's menu. Everything else goes on to the control.

#include "app/application.h"

#include "app/wx_text.h"
#include "platform/platform.h"
#include "text/datetime.h"

#include <wx/textctrl.h>

namespace pagewell::app {

namespace {

// wxGTK reports the menu key under a different code than wxMSW does.
bool is_menu_key(int key_code) {
    return key_code == WXK_WINDOWS_MENU || key_code == WXK_MENU;
}

}  // namespace

void Application::on_edit_keydown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == 'S' && event.ControlDown()) {
        // Saved even when unchanged: the user asked and hears the save. A failure has been shown.
        save_current_note();
    } else if (key == WXK_F5) {
        const text::DateTime now = local_clock ? local_clock() : platform::now_local();
        // Written as typed text, so the note becomes modified.
        notefield->WriteText(wxs(text::format_datetime(now, "%H:%M %d/%m/%Y")));
    } else if (key == WXK_ESCAPE) {
        if (confirm_unsaved_changes("closing this note"))
            clear_note_editor(true);
    } else if (is_menu_key(key) || (key == WXK_F10 && event.ShiftDown())) {
        show_edit_context_menu(wxDefaultPosition);
    } else {
        event.Skip();
    }
}

}  // namespace pagewell::app
