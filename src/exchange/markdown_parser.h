#pragma once

// The Markdown parser set-up that the note's web page and the update changelog share: CommonMark
// over cmark-gfm with raw HTML kept, strikethrough only between "~~" (one "~" stays as typed), and
// GitHub's tables where the caller wants them. Callers walk the tree themselves and leave out
// blocks nested deeper than MARKDOWN_MAX_NESTING levels.

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pagewell::exchange {

inline constexpr int MARKDOWN_MAX_NESTING = 20;

struct MarkdownNodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct MarkdownIterFree {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};
using MarkdownDocument = std::unique_ptr<cmark_node, MarkdownNodeFree>;
using MarkdownIterator = std::unique_ptr<cmark_iter, MarkdownIterFree>;

enum class MarkdownTables { Off, On };

// `memory` is where the parser takes the tree's memory from: cmark's ordinary allocator unless the
// caller gives another.
inline MarkdownDocument parse_markdown(std::string_view markdown, MarkdownTables tables,
                                       cmark_mem* memory = cmark_get_default_mem_allocator()) {
    struct ParserFree {
        void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
    };
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    std::unique_ptr<cmark_parser, ParserFree> parser(
        cmark_parser_new_with_mem(CMARK_OPT_UNSAFE | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE, memory));
    if (!parser) throw std::bad_alloc();
    for (const char* name : {"table", "strikethrough"}) {
        if (tables == MarkdownTables::Off && std::string_view(name) == "table") continue;
        cmark_syntax_extension* extension = cmark_find_syntax_extension(name);
        if (extension == nullptr ||
            cmark_parser_attach_syntax_extension(parser.get(), extension) == 0) {
            throw std::runtime_error(std::string("The Markdown extension \"") + name +
                                     "\" is missing.");
        }
    }
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    MarkdownDocument document(cmark_parser_finish(parser.get()));
    if (!document) throw std::bad_alloc();
    return document;
}

}  // namespace pagewell::exchange
