// Printing one note: its web page for paper, with the page number and count at the foot of every
// page.

#include "app/application.h"

#include "app/settings.h"
#include "app/wx_text.h"
#include "exchange/note_html.h"
#include "store/errors.h"

#include <wx/html/htmprint.h>

#include <string>

namespace pagewell::app {

namespace {

constexpr const char* PAGE_FOOTER = "<p align='right'>@PAGENUM@ / @PAGESCNT@</p>";

// The toolkit names the print job and its dialogs after `job_name`, shows the print dialog and
// prints; whether the user printed or cancelled is not reported.
void print_with_toolkit(wxWindow* parent, const std::string& job_name, const std::string& page,
                        const std::string& footer) {
    wxHtmlEasyPrinting printing(wxs(job_name), parent);
    printing.SetFooter(wxs(footer), wxPAGE_ALL);
    printing.PrintText(wxs(page));
}

}  // namespace

void Application::print_note(std::optional<std::int64_t> note_id) {
    std::optional<store::Note> chosen;
    try {
        chosen = note_for_output(note_id, "printing this note");
    } catch (const store::DoesNotExist& error) {
        show_error(std::string("Could not print the note: ") + error.what());
        return;
    }
    if (!chosen)
        return;

    // Printed as typed: Markdown is never rendered on paper.
    const std::string page = exchange::note_html(*chosen, true, false);
    if (print_page)
        print_page(std::string(APP_NAME), page, PAGE_FOOTER);
    else
        print_with_toolkit(this, std::string(APP_NAME), page, PAGE_FOOTER);
}

}  // namespace pagewell::app
