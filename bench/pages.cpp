/*
 * Builds Markdown notes and web pages of a wanted size out of random words. A Writer made from the
 * seed supplies the words, counts and choices, and the helpers append blocks to one growing
 * string. They all draw from the same sequence, so adding, removing or moving one draw changes the
 * text that follows it. The two public functions add whole sections until the size is reached.
 */
#include "pages.h"

#include "random_text.h"

namespace pagewell::bench {

namespace {

// The parts both kinds of page share, each drawn from one seeded sequence.
class Writer {
public:
    // words_ is built from rng_, so rng_ must stay declared before it: members are initialised in
    // the order of their declaration.
    explicit Writer(std::uint64_t seed) : rng_(seed), words_(rng_) {}

    Rng& rng() { return rng_; }
    std::string word() { return words_.word(true); }
    std::string words(int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            if (i) out += ' ';
            out += word();
        }
        return out;
    }
    std::string title() { return capitalized(words(2 + static_cast<int>(rng_.below(4)))); }
    std::string address() { return "https://example.org/" + words_.common() + "/" + words_.common(); }
    // Both ends are meant to be included: between(2, 5) asks for below(4) and adds 2. `high` must
    // not be less than `low`, as the width is cast to an unsigned type.
    int between(int low, int high) { return low + static_cast<int>(rng_.below(static_cast<std::uint64_t>(high - low + 1))); }

private:
    Rng rng_;
    Words words_;
};

// --- Markdown ---------------------------------------------------------------------------------

std::string md_inline(Writer& w) {
    std::string out;
    const int count = w.between(8, 30);
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        const std::string word = i == 0 ? capitalized(w.word()) : w.word();
        // Six of the 24 outcomes add markup and the rest write the plain word. The word is drawn
        // before the choice, so the address case uses up a draw without showing it.
        switch (w.rng().below(24)) {
            case 0: out += "*" + word + "*"; break;
            case 1: out += "**" + word + " " + w.word() + "**"; break;
            case 2: out += "`" + word + "()`"; break;
            case 3: out += "[" + word + " " + w.word() + "](" + w.address() + ")"; break;
            case 4: out += "~~" + word + "~~"; break;
            case 5:
                out += '<';
                out += w.address();
                out += '>';
                break;
            default: out += word;
        }
    }
    return out + ".";
}

// Appends a list and, after some items, a deeper one. Callers start at depth 0 and recursion stops
// at 2, so there are at most three levels.
void md_list(Writer& w, std::string& out, int depth, bool numbered) {
    const int items = w.between(2, 5);
    for (int i = 0; i < items; ++i) {
        // One level of indent is as wide as this list's own marker, 3 for "1. " and 2 for "- "; a
        // numbered list at depth 2 starts after 6 blanks.
        out += std::string(static_cast<std::size_t>(depth) * (numbered ? 3 : 2), ' ');
        out += numbered ? std::to_string(i + 1) + ". " : "- ";
        out += md_inline(w) + "\n";
        if (depth < 2 && w.rng().percent(30)) md_list(w, out, depth + 1, w.rng().percent(30));
    }
}

void md_table(Writer& w, std::string& out) {
    static const char* const aligns[] = {":---", ":---:", "---:", "---"};
    // The last "|" already opens the delimiter row, which the loop completes with one cell for
    // each of the four columns.
    out += "| " + w.title() + " | " + w.word() + " | " + w.word() + " | " + w.word() + " |\n|";
    for (const char* a : aligns) out += std::string(" ") + a + " |";
    out += "\n";
    const int rows = w.between(3, 10);
    for (int r = 0; r < rows; ++r)
        out += "| " + w.words(3) + " | *" + w.word() + "* | " + std::to_string(w.rng().below(10000)) + " | `" + w.word() + "` |\n";
}

void md_code(Writer& w, std::string& out) {
    out += "```cpp\n";
    const int lines = w.between(3, 12);
    // The "<", "&&" and ">" are characters a renderer has to escape in HTML.
    for (int i = 0; i < lines; ++i) out += "    " + w.word() + "(" + w.word() + ", " + std::to_string(i) + ") < 2 && x > 1;\n";
    out += "```\n";
}

// --- HTML -------------------------------------------------------------------------------------

std::string html_inline(Writer& w) {
    std::string out;
    const int count = w.between(8, 30);
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        const std::string word = i == 0 ? capitalized(w.word()) : w.word();
        switch (w.rng().below(20)) {
            case 0: out += "<b>" + word + "</b>"; break;
            case 1: out += "<i>" + word + "</i>"; break;
            case 2: out += "<strong>" + word + " <em>" + w.word() + "</em></strong>"; break;
            // "_" and "*" are plain text in HTML but have a meaning in Markdown, so this gives the
            // converter such characters inside code.
            case 3: out += "<code>" + word + "_x*2</code>"; break;
            case 4: out += "<a href=\"" + w.address() + "\" title=\"" + w.word() + "\">" + word + "</a>"; break;
            case 5: out += word + " &amp; " + w.word(); break;
            default: out += word;
        }
    }
    return out + ".";
}

void html_list(Writer& w, std::string& out, int depth) {
    // Drawn once and kept, so that the closing tag matches the opening one.
    const bool numbered = w.rng().percent(25);
    out += numbered ? "<ol>" : "<ul>";
    const int items = w.between(2, 5);
    for (int i = 0; i < items; ++i) {
        out += "<li>" + html_inline(w);
        // The inner list goes before </li>, so it belongs to this item. The page starts at depth
        // 1, which again allows three levels.
        if (depth < 3 && w.rng().percent(40)) html_list(w, out, depth + 1);
        out += "</li>\n";
    }
    out += numbered ? "</ol>\n" : "</ul>\n";
}

void html_table(Writer& w, std::string& out) {
    out += "<table><thead><tr><th>" + w.title() + "</th><th>" + w.word() + "</th><th>" + w.word() + "</th><th>" +
           w.word() + "</th></tr></thead><tbody>\n";
    const int rows = w.between(3, 10);
    for (int r = 0; r < rows; ++r)
        out += "<tr><td>" + w.words(3) + "</td><td><i>" + w.word() + "</i></td><td>" +
               std::to_string(w.rng().below(10000)) + "</td><td><a href=\"" + w.address() + "\">" + w.word() +
               "</a></td></tr>\n";
    out += "</tbody></table>\n";
}

}  // namespace

// The size is checked only between sections, so the note has at least `bytes` bytes and can exceed
// them by most of a section. For 0 it is empty.
std::string markdown_note(std::uint64_t seed, std::size_t bytes) {
    Writer w(seed);
    std::string out;
    out.reserve(bytes + 4096);
    while (out.size() < bytes) {
        out += std::string(static_cast<std::size_t>(w.between(1, 3)), '#') + " " + w.title() + "\n\n";
        const int blocks = w.between(2, 6);
        for (int b = 0; b < blocks; ++b) {
            switch (w.rng().below(8)) {
                case 0: md_list(w, out, 0, false); break;
                case 1: md_list(w, out, 0, true); break;
                case 2: md_table(w, out); break;
                case 3: md_code(w, out); break;
                case 4: out += "> " + md_inline(w) + "\n> " + md_inline(w) + "\n"; break;
                default: out += md_inline(w) + "\n" + md_inline(w) + "\n";
            }
            // The blank line ends the block; without it a following paragraph could continue a
            // list item or a quote.
            out += "\n";
        }
    }
    return out;
}

// Sections are added as in the note, and the end tags come after the size check. A size smaller
// than the head still gives a complete page, with its title and no sections.
std::string web_page(std::uint64_t seed, std::size_t bytes) {
    Writer w(seed);
    const std::string title = w.title();
    std::string out = "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                      "</title><style>body { margin: 2em }</style></head><body>\n<h1>" + title + "</h1>\n";
    out.reserve(bytes + 4096);
    while (out.size() < bytes) {
        out += "<h2>" + w.title() + "</h2>\n";
        const int blocks = w.between(2, 6);
        for (int b = 0; b < blocks; ++b) {
            // Two of the seven outcomes make a list and two a paragraph with a line break; table,
            // code and quote have one each.
            switch (w.rng().below(7)) {
                case 0:
                case 1: html_list(w, out, 1); break;
                case 2: html_table(w, out); break;
                // Inside <pre> the line break and the two blanks of indent are part of the text,
                // and &lt; stands for a literal "<".
                case 3: out += "<pre><code>" + w.words(6) + " &lt; 2\n  " + w.words(4) + "\n</code></pre>\n"; break;
                case 4: out += "<blockquote><p>" + html_inline(w) + "</p></blockquote>\n"; break;
                default: out += "<p>" + html_inline(w) + "<br>\n" + html_inline(w) + "</p>\n";
            }
        }
    }
    return out + "</body></html>\n";
}

}  // namespace pagewell::bench
