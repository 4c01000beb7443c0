#pragma once

// The main window's pop-up menus, recorded as they would be shown together with the selection of
// that moment; a test may choose a row while its menu is up. The exchange's commands (and, when
// asked, the clipboard's) are recorded instead of run.

#include "window_fixture.h"

#include "app/note_rows.h"
#include "app/system_clipboard.h"
#include "support/menu_rows.h"

#include <wx/menu.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pw_app_test {

using pagewell::app::wxs;
using pw_test::choose_menu_row;
using pw_test::MenuRow;

// The window with the exchange's and the clipboard's commands recorded as text instead of run,
// unless told to run them.
class CommandRecordingWindow : public Application {
public:
    using Application::Application;

    void import_notes() override {
        if (!record_exchange)
            return Application::import_notes();
        calls.push_back("import_notes");
    }
    void export_category(std::int64_t id) override {
        if (!record_exchange)
            return Application::export_category(id);
        calls.push_back("export_category " + std::to_string(id));
    }
    void export_note(std::optional<std::int64_t> id) override {
        if (!record_exchange)
            return Application::export_note(id);
        calls.push_back("export_note " + text(id));
    }
    void print_note(std::optional<std::int64_t> id) override {
        if (!record_exchange)
            return Application::print_note(id);
        calls.push_back("print_note " + text(id));
    }
    void clip(const std::string& op, const std::string& kind) override {
        if (!record_clipboard)
            return Application::clip(op, kind);
        calls.push_back("clip " + op + " " + kind);
    }
    void paste() override {
        if (!record_clipboard)
            return Application::paste();
        calls.push_back("paste");
    }

    bool record_exchange = true;
    bool record_clipboard = true;
    std::vector<std::string> calls;

private:
    static std::string text(std::optional<std::int64_t> id) { return id ? std::to_string(*id) : "none"; }
};

inline const MenuRow CREATE_NOTE_ROW{"Create new note", true};
inline const MenuRow CREATE_CHECKLIST_ROW{"Create new checklist", true};
inline const MenuRow CREATE_DIRECTORY_ROW{"Create new note directory", true};
inline const MenuRow SEPARATOR_ROW{"-", true};
inline const MenuRow CUT_ROW{"Cut\tCtrl+X", true};
inline const MenuRow COPY_ROW{"Copy\tCtrl+C", true};
inline const MenuRow PASTE_OFF_ROW{"Paste\tCtrl+V", false};
inline const MenuRow PASTE_ON_ROW{"Paste\tCtrl+V", true};
inline const MenuRow RENAME_ROW{"Rename\tF2", true};
inline const MenuRow DELETE_ROW{"Delete\tDel", true};

// Records the menus a window shows.
class PopupRecorder {
public:
    // A menu as it was about to show, and the window at that moment.
    struct Shown {
        wxWindow* over;
        wxPoint point;
        std::vector<MenuRow> rows;
        wxTreeItemId tree_selection;
        std::vector<long> list_selection;
        std::vector<std::string> listed;
    };

    void attach(Application* window) {
        window->show_popup = [this, window](wxWindow& over, wxMenu& menu, const wxPoint& point) {
            std::vector<std::string> listed;
            for (long row = 0; row < window->notelist->GetItemCount(); ++row)
                listed.push_back(window->notelist->GetItemText(row).utf8_string());
            shown.push_back({&over, point, pw_test::menu_rows(menu), window->notetree->GetSelection(),
                             window->selected_note_indexes(), listed});
            if (while_shown)
                while_shown(menu);
        };
    }

    // Chooses this row of the menus shown from now on; an empty label closes them unchosen.
    void choose(const std::string& label) {
        while_shown = label.empty() ? std::function<void(wxMenu&)>()
                                    : [label](wxMenu& menu) { choose_menu_row(menu, label); };
    }

    std::vector<Shown> shown;
    std::function<void(wxMenu&)> while_shown;
};

// Sends a menu request to the control as the toolkit does, at a point of the screen or, for the
// menu key, at wxDefaultPosition; the request must not go on to the parent.
inline void request_menu(wxWindow* control, const wxPoint& screen_point) {
    wxContextMenuEvent event(wxEVT_CONTEXT_MENU, control->GetId(), screen_point);
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
    EXPECT_FALSE(event.GetSkipped()) << "the menu request went on to the parent";
}

// The window, its commands recorded and its menus recorded by `recorder`.
inline CommandRecordingWindow* open_recording_window(const fs::path& app_dir, PopupRecorder& recorder) {
    auto* window = new CommandRecordingWindow(nullptr, wxs(pagewell::app::app_title("dev")),
                                       pagewell::app::ApplicationOptions{app_dir, false});
    recorder.attach(window);
    return window;
}

inline std::int64_t row_id(const Application* window, long row) {
    return pagewell::app::row_note_id(window->notelist, row);
}

inline long row_named(const Application* window, const std::string& name) {
    return window->notelist->FindItem(-1, wxs(name));
}

// The window shown on the screen, where its rows have their places and a right click can be made
// at one of them; the clipboard is one that holds nothing. A shown window can take the keyboard
// from a test that types, so these tests take the focus lock.
class ShownMenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        prepare_db();
    }

    CommandRecordingWindow* open_shown() {
        recording = open_recording_window(dir.path(), recorder);
        window = recording;
        window->system_clipboard = std::make_shared<EmptyClipboard>();
        // Tall enough for every row and some empty space below them; the window's layout gives
        // the controls their natural height only.
        for (wxWindow* control : {static_cast<wxWindow*>(window->notetree), static_cast<wxWindow*>(window->notelist)})
            control->SetMinSize(wxSize(-1, 250));
        window->panel->Layout();
        pw_test::show_clear_of_others(window, 400);
        // The toolkit sizes the controls once the window is on the screen.
        for (int i = 0; i < 400 && window->notetree->GetClientSize().y < 200; ++i) {
            pw_test::yield_to_queued();
            wxMilliSleep(5);
        }
        EXPECT_GE(window->notetree->GetClientSize().y, 200);
        return recording;
    }

    // A right click at the middle of the directory's item.
    void click_on_tree(std::int64_t category_id) {
        const wxTreeItemId item = window->category_items.at(category_id);
        window->notetree->EnsureVisible(item);
        wxRect rect;
        ASSERT_TRUE(window->notetree->GetBoundingRect(item, rect, true));
        request_menu(window->notetree, window->notetree->ClientToScreen(middle(rect)));
    }

    // A right click at the middle of the list's row.
    void click_on_row(long row) {
        wxRect rect;
        ASSERT_TRUE(window->notelist->GetItemRect(row, rect));
        request_menu(window->notelist, window->notelist->ClientToScreen(middle(rect)));
    }

    // A right click below everything the control shows.
    static void click_below_everything(wxWindow* control) {
        const wxSize size = control->GetClientSize();
        request_menu(control, control->ClientToScreen(wxPoint(size.x / 2, size.y - 5)));
    }

    static wxPoint middle(const wxRect& rect) { return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2); }

    void select_dir(std::int64_t id) { window->notetree->SelectItem(window->category_items.at(id)); }
    wxTreeItemId item(std::int64_t id) const { return window->category_items.at(id); }
    wxTreeItemId root() const { return window->notetree->GetRootItem(); }

    PopupRecorder recorder;
    CommandRecordingWindow* recording = nullptr;
};

}  // namespace pw_app_test
