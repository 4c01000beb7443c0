// The recovery draft: the timer that keeps the unsaved text of the open note in the store, and
// the question at start that offers a draft left by an earlier run back to the user.

#include "app/application.h"

#include "logging/logging.h"
#include "app/wx_text.h"
#include "editor/draft_rules.h"
#include "store/drafts.h"
#include "store/notes.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <exception>

namespace pagewell::app {

void Application::on_draft_timer(wxTimerEvent& /*event*/) {
    const std::optional<std::string> to_keep =
        has_unsaved_changes() ? std::optional<std::string>(utf8(notefield->GetValue())) : std::nullopt;
    const editor::DraftWrite write = editor::draft_write(to_keep, _draft_content);
    if (write == editor::DraftWrite::nothing)
        return;
    try {
        if (write == editor::DraftWrite::clear)
            store::clear_draft();
        else
            store::save_draft(note->id, *to_keep);
        // Only after the store took it: a failed write is tried again at the next tick.
        _draft_content = to_keep;
    } catch (...) {
        logging::root()->error("Could not write the recovery draft\n" +
                               logging::describe_error(std::current_exception()));
    }
}

void Application::recover_draft() {
    // Store errors are not caught here: they are reported as uncaught and the draft stays stored.
    const std::optional<store::Draft> draft = store::get_draft();
    if (!draft)
        return;
    const store::Note owner = store::get_note(draft->note_id);
    if (draft->content == owner.content) {
        discard_draft();
        return;
    }

    const int answer = wxMessageBox(wxs(editor::recovery_question(owner.name)), wxs(editor::RECOVERY_CAPTION),
                                    wxYES_NO | wxICON_QUESTION, this);
    if (answer != wxYES) {
        discard_draft();
        return;
    }
    // The shell has told the user; the draft stays for the next start.
    if (!reveal_note(owner.parent_id, owner.id))
        return;

    notefield->ChangeValue(wxs(draft->content));
    // Already stored: the next tick has nothing to write.
    _draft_content = draft->content;
    update_dirty_state(editor::RECOVERED_STATUS);
}

}  // namespace pagewell::app
