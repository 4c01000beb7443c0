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

std::string typed_text_body(const std::string& content) {
    std::string body = "<div style=\"white-space: pre-wrap\">";
    for (char c : escape_page_text(content)) {
        if (c == '\n') {
            body += "<br>";
        } else {
            body += c;
        }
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
    std::string body;
    if (note.kind == store::CHECKLIST) {
        body = checklist_body(note.content, printable);
    } else if (markdown) {
        body = markdown_to_html(note.content);
    } else {
        body = typed_text_body(note.content);
    }
    std::string title = escape_page_text(note.name);
    std::string page;
    page.reserve(PAGE_START.size() + AFTER_TITLE.size() + 2 * title.size() + body.size() + 64);
    page += PAGE_START;
    page += title;
    page += AFTER_TITLE;
    page += title;
    page += AFTER_HEADING;
    page += body;
    page += PAGE_END;
    return page;
}

}  // namespace pagewell::exchange
