#include "exchange/note_html.h"

#include "exchange/markdown_html.h"
#include "store/checklist.h"

namespace pagewell::exchange {
namespace {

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
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#x27;"; break;
        default: out += c; break;
        }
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
