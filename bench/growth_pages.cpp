/*
 * Each builder repeats a short piece in proportion to its arguments, so the inputs grow linearly
 * with them. The pages leave out most end tags and rely on the HTML parser to close elements: a
 * new <p> or <li> ends the one before it, which makes the innermost ones siblings.
 */
#include "growth_pages.h"

namespace pagewell::bench {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::string nested_quotes_page(int levels, int paragraphs) {
    return repeat("<blockquote>", levels) + repeat("<p>Quoted text, one paragraph.</p>", paragraphs);
}

std::string nested_lists_page(int levels, int items) {
    return repeat("<ul><li>level", levels) + repeat("<li>an item of the innermost list", items);
}

// Whole pieces of 11 bytes are added, so the result can run over by up to 10: 100 asks for ten
// pieces, 110 bytes. The 16 spare bytes cover that.
std::string long_text(int bytes) {
    std::string text;
    text.reserve(static_cast<std::size_t>(bytes) + 16);
    while (text.size() < static_cast<std::size_t>(bytes)) text += "long text, ";
    return text;
}

std::string nested_formatting_page(int levels, int text_bytes) {
    const char* const tags[] = {"<b>", "<i>", "<s>"};
    std::string page = "<p>";
    for (int i = 0; i < levels; ++i) page += tags[i % 3];
    return page + long_text(text_bytes);
}

std::string nested_tables_page(int levels, int text_bytes) {
    return repeat("<table><tr><td>", levels) + long_text(text_bytes);
}

// For 0 the tags are <html h0=0><body b0=0>. The numbered names differ, so the parser has a new
// attribute to merge into the existing element each time.
std::string repeated_root_tags_page(int count) {
    std::string page = "<p>text";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        page += "<html h" + n + "=" + n + "><body b" + n + "=" + n + ">";
    }
    return page;
}

std::string sibling_scripts_page(int count) {
    return "<body>" + repeat("<p>A paragraph beside a script.</p><script>run();</script>", count);
}

store::Note wide_table_note(int cells) {
    store::Note note;
    note.name = "Wide table";
    note.content = '|';
    note.content += repeat(" head |", cells);
    note.content += "\n|";
    note.content += repeat(" --- |", cells);
    note.content += "\n|";
    note.content += repeat(" cell |", cells);
    note.content += '\n';
    return note;
}

}  // namespace pagewell::bench
