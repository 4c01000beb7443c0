// Exporting one note to a file the user names: a text, Markdown or web page file.

#include "app/application.h"

#include "app/wx_text.h"
#include "exchange/file_output.h"
#include "exchange/filenames.h"
#include "exchange/note_export.h"
#include "exchange/window/markdown_export_hook.h"
#include "platform/platform.h"
#include "store/errors.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <exception>
#include <filesystem>

namespace pagewell::app {

namespace {

wxString note_export_wildcard() {
    std::string wildcard;
    for (const exchange::NoteFileType& type : exchange::NOTE_EXPORT_TYPES) {
        if (!wildcard.empty())
            wildcard += '|';
        wildcard += type.filter;
    }
    return wxs(wildcard);
}

// The save dialog asked about the path as typed; a file under the name with the extension added
// has not been asked about yet.
bool may_replace(wxWindow* parent, const std::filesystem::path& path) {
    if (!exchange::path_taken(path))
        return true;
    wxMessageDialog question(parent,
                             wxs("A file named " + platform::path_to_utf8(path.filename()) +
                                 " already exists. Do you want to replace it?"),
                             wxs("Export note"), wxYES_NO | wxICON_WARNING);
    return question.ShowModal() == wxID_YES;
}

}  // namespace

void Application::export_note(std::optional<std::int64_t> note_id) {
    std::optional<store::Note> chosen;
    try {
        chosen = note_for_output(note_id, "exporting this note");
    } catch (const store::DoesNotExist& error) {
        show_error(std::string("Could not export the note: ") + error.what());
        return;
    }
    if (!chosen)
        return;

    const bool checklist_note = chosen->kind == store::CHECKLIST;
    const int default_filter = checklist_note ? exchange::MARKDOWN_FILTER : exchange::TEXT_FILTER;
    const std::string suggested =
        exchange::to_filename(chosen->name) +
        std::string(exchange::NOTE_EXPORT_TYPES[static_cast<std::size_t>(default_filter)].extension);

    // Declared before the dialog: the toolkit uses it until the dialog is gone, and its choice is
    // read after that.
    std::optional<MarkdownExportHook> hook;
    std::filesystem::path path;
    bool extension_added = false;
    {
        wxFileDialog dialog(this, wxs("Export " + chosen->name), wxEmptyString, wxs(suggested),
                            note_export_wildcard(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        dialog.SetFilterIndex(default_filter);
        if (!checklist_note) {
            hook.emplace(dialog, exchange::WEB_PAGE_FILTER);
            dialog.SetCustomizeHook(*hook);
        }
        if (dialog.ShowModal() != wxID_OK)
            return;
        const std::filesystem::path typed = platform::path_from_utf8(utf8(dialog.GetPath()));
        path = exchange::note_export_path(typed, dialog.GetFilterIndex());
        extension_added = path != typed;
    }
    if (extension_added && !may_replace(this, path))
        return;

    try {
        exchange::export_note(chosen->id, path, hook && hook->render_markdown);
    } catch (const std::exception& error) {
        show_error(std::string("Could not export the note: ") + error.what());
        return;
    }
    SetStatusText(wxs("Exported " + chosen->name + " to " + platform::path_to_utf8(path) + "."));
}

}  // namespace pagewell::app
