// Printing one note: its web page for paper, with the page number and count at the foot of every
// page.

#include "app/application.h"

#include "app/settings.h"
#include "app/wx_text.h"
#include "exchange/note_html.h"
#include "store/errors.h"

#include <wx/html/htmprint.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include <string>

namespace pagewell::app {

namespace {

constexpr const char* PAGE_FOOTER = "<p align='right'>@PAGENUM@ / @PAGESCNT@</p>";

// Until printing starts the HTML printout has not counted its pages and reports its last page as
// -1; wxGTK turns that into a range of one page and opens its dialog on "Pages: 1", so a long note
// would come out as its first page. Before the count this printout names no range at all.
class WholeNotePrintout : public wxHtmlPrintout {
public:
    using wxHtmlPrintout::wxHtmlPrintout;

    void GetPageInfo(int* min_page, int* max_page, int* from_page, int* to_page) override {
        wxHtmlPrintout::GetPageInfo(min_page, max_page, from_page, to_page);
        if (*to_page < *from_page) {
            *from_page = 0;
            *to_page = 0;
        }
    }
};

// The toolkit's HTML printer with the whole note chosen in its print dialog, whatever the toolkit
// would otherwise offer.
class WholeNotePrinting : public wxHtmlEasyPrinting {
public:
    WholeNotePrinting(const wxString& job_name, wxWindow* parent, const wxString& footer)
        : wxHtmlEasyPrinting(job_name, parent), footer(footer) {}

protected:
    wxHtmlPrintout* CreatePrintout() override {
        auto* printout = new WholeNotePrintout(GetName());
        printout->SetStandardFonts();
        printout->SetFooter(footer, wxPAGE_ALL);
        printout->SetMargins(*GetPageSetupData());
        return printout;
    }

    bool DoPrint(wxHtmlPrintout* printout) override {
        wxPrintDialogData choice(*GetPrintData());
        choice.SetAllPages(true);
        wxPrinter printer(&choice);
        return printer.Print(GetParentWindow(), printout, true);
    }

private:
    wxString footer;
};

// The toolkit names the print job and its dialogs after `job_name`, shows the print dialog and
// prints; whether the user printed or cancelled is not reported.
void print_with_toolkit(wxWindow* parent, const std::string& job_name, const std::string& page,
                        const std::string& footer) {
    WholeNotePrinting printing(wxs(job_name), parent, wxs(footer));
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
