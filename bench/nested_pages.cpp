#include "nested_pages.h"

#include "growth_pages.h"

namespace pagewell::bench {

namespace {

// `levels` elements nested in turn (an element and a div, so that the parser keeps nesting what it
// would otherwise close) around `text_bytes` of text.
std::string nested_page(const std::string& level, int levels, int text_bytes) {
    return "<body>" + repeat(level, levels) + long_text(text_bytes);
}

}  // namespace

std::vector<PageRow> nested_line_rows() {
    // Two levels of the page each: at 480 the page stays within the import's limit of 1000.
    constexpr int LEVELS = 120;
    constexpr int TEXT = 100'000;
    constexpr int DEEPEST = 490;
    constexpr int DEEP_TEXT = 1'000'000;
    struct Kind {
        std::string key;
        std::string name;
        std::string level;
        std::string flat;
    };
    const Kind kinds[] = {
        {"headings", "headings", "<h1><div>", "<h1>"},
        {"terms", "definition terms", "<dl><dt>", "<dl><dt>"},
    };
    std::vector<PageRow> rows;
    for (const Kind& kind : kinds) {
        rows.push_back({kind.key,
                        "page to Markdown, " + std::to_string(4 * LEVELS) + " vs " + std::to_string(LEVELS) +
                            " nested " + kind.name + ", 400 vs 100 KB",
                        "the same at N", nested_page(kind.level, 4 * LEVELS, 4 * TEXT),
                        nested_page(kind.level, LEVELS, TEXT)});
        rows.push_back({kind.key + "-flat",
                        "page to Markdown, " + std::to_string(DEEPEST) + " nested " + kind.name + " vs 1, 1 MB",
                        "the same text in one", nested_page(kind.level, DEEPEST, DEEP_TEXT),
                        nested_page(kind.flat, 1, DEEP_TEXT)});
    }
    return rows;
}

}  // namespace pagewell::bench
