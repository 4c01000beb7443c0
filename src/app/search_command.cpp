// The search command and opening the hit that the search dialog hands back.

#include "app/application.h"

#include "app/search_dialog.h"
#include "store/search.h"

#include <optional>

namespace pagewell::app {

void Application::on_search_notes(wxCommandEvent& /*event*/) {
    std::optional<store::SearchResult> result;
    {
        // Gone before the hit is acted upon, so any question or error comes over the window.
        SearchDialog dialog(this);
        if (dialog.ShowModal() == wxID_OK)
            result = dialog.get_selected_result();
    }
    if (result)
        open_search_result(*result);
}

void Application::open_search_result(const store::SearchResult& result) {
    if (!confirm_unsaved_changes("opening search result"))
        return;
    if (reveal_note(result.category_id, result.note_id))
        update_dirty_state("Search result opened.");
}

}  // namespace pagewell::app
