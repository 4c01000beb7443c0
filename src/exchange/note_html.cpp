#include "exchange/note_html.h"

#include "exchange/html_references.h"
#include "exchange/markdown_html.h"
#include "store/checklist.h"

namespace pagewell::exchange {
namespace {

// The code point that `text` starts with and the bytes it takes; 0 bytes for a sequence that is
// not well-formed UTF-8 (its bytes then pass through as they are).
std::size_t next_code_point(std::string_view text, char32_t& code_point) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    code_point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < smallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

constexpr std::string_view PAGE_START =
    "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>";
constexpr std::string_view AFTER_TITLE =
    "</title><style>body { font-family: system-ui, sans-serif; line-height: 1.5; max-width: "
    "45em; margin: 2em auto; padding: 0 1em } ul { list-style: none; padding: 0 }</style>"
    "</head><body dir=\"auto\"><h1>";
constexpr std::string_view AFTER_HEADING = "</h1>";
constexpr std::string_view PAGE_END = "</body></html>\n";

std::string checklist_body(const std::string& content, bool printable) {
    std::string body = "<ul>";
    for (const store::ChecklistItem& item : store::parse_checklist(content)) {
        body += "<li>";
        if (printable) {
            body += item.checked ? "[x] " : "[ ] ";
        } else {
            body += item.checked ? "<input type=\"checkbox\" disabled checked> "
                                 : "<input type=\"checkbox\" disabled> ";
        }
        body += escape_page_text(item.text);
        body += "</li>";
    }
    return body + "</ul>";
}

constexpr std::size_t TAB_WIDTH = 8;

// The toolkit's HTML printer ignores `white-space`, so runs of blanks and tabs would shrink to one
// space on paper. For printing, a blank at a line start or after a blank or tab, and every column
// a tab spans up to the next multiple of eight, become no-break spaces; a single blank between
// words stays a blank, so long lines still wrap.
void append_printed_line(std::string& body, std::string_view line) {
    std::size_t column = 0;  // in characters from the line's start
    bool after_blank = true;
    for (char c : line) {
        if (c == '\t') {
            const std::size_t spaces = TAB_WIDTH - column % TAB_WIDTH;
            for (std::size_t i = 0; i < spaces; ++i) body += "&nbsp;";
            column += spaces;
            after_blank = true;
            continue;
        }
        if (c == ' ') {
            body += after_blank ? "&nbsp;" : " ";
            ++column;
            after_blank = true;
            continue;
        }
        body += escape_page_text(std::string_view(&c, 1));
        // UTF-8 continuation bytes belong to the character already counted.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
        after_blank = false;
    }
}

std::string typed_text_body(const std::string& content, bool printable) {
    std::string body = "<div style=\"white-space: pre-wrap\">";
    std::string_view rest = content;
    for (;;) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (printable) {
            append_printed_line(body, line);
        } else {
            body += escape_page_text(line);
        }
        if (end == std::string_view::npos) break;
        body += "<br>";
        rest.remove_prefix(end + 1);
    }
    return body + "</div>";
}

}  // namespace

std::string escape_page_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        case '"': out += "&quot;"; ++i; continue;
        case '\'': out += "&#x27;"; ++i; continue;
        default: break;
        }
        char32_t code_point = 0;
        const std::size_t length = next_code_point(text.substr(i), code_point);
        if (length != 0 && needs_character_reference(code_point)) {
            append_character_reference(out, code_point);
        } else {
            out.append(text.substr(i, length == 0 ? 1 : length));
        }
        i += length == 0 ? 1 : length;
    }
    return out;
}

std::string note_html(const store::Note& note, bool printable, bool markdown) {
    const std::string title = escape_page_text(note.name);
    std::string page;
    // The body is written into the page itself; a rendered note takes about half again its size.
    page.reserve(PAGE_START.size() + AFTER_TITLE.size() + 2 * title.size() + note.content.size() +
                 note.content.size() / 2 + 64);
    page += PAGE_START;
    page += title;
    page += AFTER_TITLE;
    page += title;
    page += AFTER_HEADING;
    if (note.kind == store::CHECKLIST) {
        page += checklist_body(note.content, printable);
    } else if (markdown) {
        append_markdown_html(page, note.content);
    } else {
        page += typed_text_body(note.content, printable);
    }
    page += PAGE_END;
    return page;
}

}  // namespace pagewell::exchange
