// Any page: the nesting check must count at least the depth, the elements and the attributes (on
// one tag and in all) of the tree the HTML parser builds for it, and the conversion to Markdown
// must end in a note or a refusal. A shortfall is printed and stops the run.
//
//   build/fuzz/fuzz/pagewell_fuzz_html_nesting -dict=fuzz/html.dict CORPUS_DIR fuzz/seeds

#include "parsed_depth.h"

#include "exchange/html_parser_input.h"
#include "exchange/html_to_markdown.h"
#include "exchange/html_tree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const std::string shortfall = pw_test::scan_shortfall(pagewell::exchange::parser_input(page));
    if (!shortfall.empty()) {
        std::fprintf(stderr, "the nesting check counts less than the parser builds: %s\n", shortfall.c_str());
        std::abort();
    }
    try {
        pagewell::exchange::html_to_markdown(page);
    } catch (const pagewell::exchange::PageTooComplexError&) {
    }
    return 0;
}
