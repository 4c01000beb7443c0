// The web-page conversions as small command-line programs, timed exactly as the reference
// programs are (cmark-gfm, and a program that only parses with gumbo): a process that reads a file,
// does the job and writes the result to its standard output.
//
//   pagewell_page_cli web-page FILE      a Markdown note's web page, rendered (the note export's)
//   pagewell_page_cli to-markdown FILE   a web page converted to Markdown (the import's)

#include "exchange/html_to_markdown.h"
#include "exchange/import_entries.h"
#include "exchange/note_html.h"
#include "platform/platform.h"
#include "store/records.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

// The result goes out in one piece, straight from the string: no stream buffer to fill.
bool write_out(const std::string& text) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pagewell;
    if (argc != 3) {
        std::fprintf(stderr, "usage: pagewell_page_cli web-page|to-markdown FILE\n");
        return 64;
    }
    const std::string command = argv[1];
    try {
        const std::string text = exchange::read_regular_file(platform::path_from_utf8(argv[2]));
        if (command == "web-page") {
            store::Note note;
            note.name = "Benchmark";
            note.content = text;
            return write_out(exchange::note_html(note, /*printable=*/false, /*markdown=*/true)) ? 0 : 1;
        }
        if (command == "to-markdown") return write_out(exchange::html_to_markdown(text)) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pagewell_page_cli: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "pagewell_page_cli: unknown command %s\n", command.c_str());
    return 64;
}
