#include "logging/secret_masking.h"

#include "text/case.h"
#include "text/percent.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pagewell::logging {

namespace {

constexpr std::array<std::string_view, 5> kSecretNames = {
    "password", "api_key", "product_key", "access_token", "refresh_token",
};

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_one_of(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// ---------------------------------------------------------------------------------------------
// Registered values. The registry outlives every thread: a detached worker may log while the
// process exits.

struct Registry {
    struct Entry {
        int count = 0;
        std::vector<std::string> forms;
    };
    std::mutex mutex;
    std::map<std::string, Entry> values;
    // Every form of every value, longest first, so that a value inside a longer one is not cut
    // into a mask and a visible rest. Replaced as a whole, so a reader holds one fixed list.
    std::shared_ptr<const std::vector<std::string>> forms = std::make_shared<std::vector<std::string>>();

    void rebuild() {
        auto all = std::make_shared<std::vector<std::string>>();
        for (const auto& [value, entry] : values)
            all->insert(all->end(), entry.forms.begin(), entry.forms.end());
        std::sort(all->begin(), all->end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        all->erase(std::unique(all->begin(), all->end()), all->end());
        forms = std::move(all);
    }
};

Registry& registry() {
    static Registry* const instance = new Registry();
    return *instance;
}

// The same encoding with lower-case hexadecimal digits in its escapes, as some services write it.
std::string lower_hex_escapes(std::string text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '%')
            text.replace(i + 1, 2, text::ascii_lower(std::string_view(text).substr(i + 1, 2)));
    return text;
}

// The forms in which a service may echo a value it was sent.
std::vector<std::string> echo_forms(std::string_view value) {
    std::vector<std::string> forms = {std::string(value)};
    for (bool blank_as_plus : {true, false}) {
        std::string encoded = text::percent_encode(value, blank_as_plus);
        forms.push_back(lower_hex_escapes(encoded));
        forms.push_back(std::move(encoded));
    }
    // JSON-escaped, once and twice (JSON quoted inside JSON).
    auto json_escaped = [](std::string_view text, bool ascii) {
        std::string quoted =
            nlohmann::json(std::string(text)).dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace);
        return quoted.substr(1, quoted.size() - 2);
    };
    for (bool ascii : {true, false}) {
        std::string once = json_escaped(value, ascii);
        forms.push_back(json_escaped(once, ascii));
        forms.push_back(std::move(once));
    }
    return forms;
}

std::string mask_registered(std::string_view text) {
    std::shared_ptr<const std::vector<std::string>> forms;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        forms = r.forms;
    }
    std::string out(text);
    for (const std::string& form : *forms) {
        std::size_t pos = 0;
        while ((pos = out.find(form, pos)) != std::string::npos) {
            out.replace(pos, form.size(), SECRET_MASK);
            pos += SECRET_MASK.size();
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Masking by shape: each finder adds the byte ranges to hide; they are merged and replaced once.

struct Span {
    std::size_t begin;
    std::size_t end;
};

using Spans = std::vector<Span>;

std::size_t skip_blanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_one_of(text[pos], " \t"))
        ++pos;
    return pos;
}

std::size_t find_first_of_or_end(std::string_view text, std::string_view set, std::size_t from) {
    std::size_t pos = text.find_first_of(set, from);
    return pos == std::string_view::npos ? text.size() : pos;
}

// The end of a quoted text that starts after its opening quote: the closing quote's position.
std::size_t closing_quote(std::string_view text, std::size_t pos, char quote) {
    while (pos < text.size() && text[pos] != quote)
        pos += text[pos] == '\\' ? 2 : 1;
    return std::min(pos, text.size());
}

// The end of a text quoted inside quoted JSON (\"...\"), which starts at `pos`: the backslash of the
// first quote escaped once. A quote inside the text is escaped three times (\\\").
std::size_t closing_escaped_quote(std::string_view text, std::size_t pos) {
    for (std::size_t quote = text.find('"', pos); quote != std::string_view::npos; quote = text.find('"', quote + 1)) {
        std::size_t backslashes = 0;
        while (quote - backslashes > pos && text[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes == 1)
            return quote - 1;
    }
    return text.size();
}

// The end (one past) of a list or object that starts at `pos`, quoted texts inside skipped.
std::size_t closing_bracket(std::string_view text, std::size_t pos) {
    int depth = 0;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '"' || c == '\'') {
            pos = closing_quote(text, pos + 1, c) + 1;
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return pos + 1;
        ++pos;
    }
    return text.size();
}

// Adds a range to hide; gives where the search goes on, so that no text is scanned twice.
std::size_t add(Spans& spans, std::size_t begin, std::size_t end) {
    if (end > begin)
        spans.push_back({begin, end});
    return end;
}

// name=value, as in a form body or a query.
std::size_t find_form_field(std::string_view lowered, std::string_view name, std::size_t at, Spans& spans) {
    std::size_t value = at + name.size();
    if (value >= lowered.size() || lowered[value] != '=')
        return at + 1;
    ++value;
    return add(spans, value, find_first_of_or_end(lowered, "&; \t\r\n\"'\\<>,)]}", value));
}

// "name": value, 'name': value (a Python literal) and \"name\": \"value\" (JSON quoted inside JSON).
std::size_t find_member(std::string_view lowered, std::string_view name, std::size_t at, Spans& spans) {
    if (at == 0)
        return at + 1;
    char quote = lowered[at - 1];
    if (quote != '"' && quote != '\'')
        return at + 1;
    bool escaped = quote == '"' && at >= 2 && lowered[at - 2] == '\\';
    std::size_t pos = at + name.size();
    if (escaped) {
        if (lowered.substr(pos, 2) != "\\\"")
            return at + 1;
        pos += 2;
    } else {
        if (pos >= lowered.size() || lowered[pos] != quote)
            return at + 1;
        ++pos;
    }
    pos = skip_blanks(lowered, pos);
    if (pos >= lowered.size() || lowered[pos] != ':')
        return at + 1;
    pos = skip_blanks(lowered, pos + 1);
    if (pos >= lowered.size())
        return at + 1;
    if (escaped && lowered.substr(pos, 2) == "\\\"")
        return add(spans, pos + 2, closing_escaped_quote(lowered, pos + 2));
    if (lowered[pos] == '"' || lowered[pos] == '\'')
        return add(spans, pos + 1, closing_quote(lowered, pos + 1, lowered[pos]));
    if (lowered[pos] == '{' || lowered[pos] == '[')
        return add(spans, pos, closing_bracket(lowered, pos));
    return add(spans, pos, find_first_of_or_end(lowered, ",}] \t\r\n\\", pos));
}

void find_named_values(std::string_view lowered, Spans& spans) {
    for (std::string_view name : kSecretNames) {
        std::size_t at = lowered.find(name);
        while (at != std::string_view::npos) {
            std::size_t next = at + 1;
            if (at == 0 || !is_name_char(lowered[at - 1]))
                next = std::max(find_form_field(lowered, name, at, spans), find_member(lowered, name, at, spans));
            at = lowered.find(name, std::max(next, at + 1));
        }
    }
}

// "Authorization: Basic ...", "'Authorization': 'Bearer ...'", also Proxy-Authorization.
void find_authorization_values(std::string_view lowered, Spans& spans) {
    constexpr std::string_view name = "authorization";
    for (std::size_t at = lowered.find(name); at != std::string_view::npos; at = lowered.find(name, at + 1)) {
        std::size_t pos = at + name.size();
        while (pos < lowered.size() && is_one_of(lowered[pos], "\"'\\"))
            ++pos;
        pos = skip_blanks(lowered, pos);
        if (pos >= lowered.size() || (lowered[pos] != ':' && lowered[pos] != '='))
            continue;
        pos = skip_blanks(lowered, pos + 1);
        std::string_view closing = "\r\n";
        if (lowered.substr(pos, 2) == "\\\"") {
            pos += 2;
            closing = "\\\r\n";
        } else if (pos < lowered.size() && (lowered[pos] == '"' || lowered[pos] == '\'')) {
            closing = lowered[pos] == '"' ? "\"\r\n" : "'\r\n";
            ++pos;
        }
        at = add(spans, pos, find_first_of_or_end(lowered, closing, pos));
    }
}

void find_bearer_tokens(std::string_view lowered, Spans& spans) {
    constexpr std::string_view word = "bearer";
    for (std::size_t at = lowered.find(word); at != std::string_view::npos; at = lowered.find(word, at + 1)) {
        if (at > 0 && is_name_char(lowered[at - 1]))
            continue;
        std::size_t pos = at + word.size();
        if (pos >= lowered.size() || !is_one_of(lowered[pos], " \t"))
            continue;
        pos = skip_blanks(lowered, pos);
        std::size_t end = pos;
        while (end < lowered.size() && (is_name_char(lowered[end]) || is_one_of(lowered[end], "._~+/=")))
            ++end;
        at = add(spans, pos, end);
    }
}

void find_url_credentials(std::string_view text, Spans& spans) {
    for (std::size_t sep = text.find("://"); sep != std::string_view::npos; sep = text.find("://", sep + 3)) {
        std::size_t start = sep + 3;
        std::size_t end = find_first_of_or_end(text, "/?#\"' \t\r\n<>\\", start);
        std::size_t at = text.substr(start, end - start).rfind('@');
        if (at != std::string_view::npos)
            add(spans, start, start + at);
        sep = end - 3;  // on after the authority
    }
}

std::string replace_spans(std::string_view text, Spans spans) {
    if (spans.empty())
        return std::string(text);
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < spans.size();) {
        std::size_t begin = spans[i].begin;
        std::size_t end = spans[i].end;
        for (++i; i < spans.size() && spans[i].begin <= end; ++i)
            end = std::max(end, spans[i].end);
        out.append(text.substr(pos, begin - pos));
        out.append(SECRET_MASK);
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

bool is_secret_name(std::string_view name) {
    std::string lowered = text::ascii_lower(name);
    return std::find(kSecretNames.begin(), kSecretNames.end(), lowered) != kSecretNames.end();
}

SecretRegistration::SecretRegistration(std::string_view value) {
    if (value.size() < MIN_SECRET_LENGTH)
        return;
    std::vector<std::string> forms = echo_forms(value);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Registry::Entry& entry = r.values[std::string(value)];
    if (entry.count++ == 0) {
        entry.forms = std::move(forms);
        r.rebuild();
    }
    value_ = std::string(value);
}

SecretRegistration::~SecretRegistration() {
    release();
}

SecretRegistration::SecretRegistration(SecretRegistration&& other) noexcept : value_(std::move(other.value_)) {
    other.value_.clear();
}

SecretRegistration& SecretRegistration::operator=(SecretRegistration&& other) noexcept {
    if (this != &other) {
        release();
        value_ = std::move(other.value_);
        other.value_.clear();
    }
    return *this;
}

void SecretRegistration::release() noexcept {
    if (value_.empty())
        return;
    try {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.values.find(value_);
        if (it != r.values.end() && --it->second.count == 0) {
            r.values.erase(it);
            r.rebuild();
        }
    } catch (...) {
        // Out of memory while rebuilding: the value stays masked, which is the safe side.
    }
    value_.clear();
}

std::string mask_secrets(std::string_view text) {
    std::string masked = mask_registered(text);
    std::string lowered = text::ascii_lower(masked);
    Spans spans;
    find_named_values(lowered, spans);
    find_authorization_values(lowered, spans);
    find_bearer_tokens(lowered, spans);
    find_url_credentials(masked, spans);
    return replace_spans(masked, std::move(spans));
}

std::string mask_url_credentials(std::string_view text) {
    Spans spans;
    find_url_credentials(text, spans);
    return replace_spans(text, std::move(spans));
}

}  // namespace pagewell::logging
