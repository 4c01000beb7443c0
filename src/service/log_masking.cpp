/*
 * Makes bodies and messages fit for the log by replacing secrets with SECRET_MASK. A body is
 * masked by member name in its parsed tree, and when that raises an error, by a scan of its text.
 * Free text is instead searched for secret values that the caller already knows.
 */
#include "service/log_masking.h"

#include "service/http_session.h"
#include "text/case.h"

#include <array>
#include <utility>

namespace pagewell::service {

namespace {

// Entries must be in lower case: is_secret_name lowers the name it is asked about, not these.
constexpr std::array<std::string_view, 5> kSecretNames = {
    "access_token", "refresh_token", "api_key", "product_key", "password",
};

// For bodies that are not JSON: masks `"name": "value"` and `name=value` wherever a secret name
// stands.
std::string mask_secret_text(std::string text) {
    for (std::string_view name : kSecretNames) {
        std::string quoted = "\"" + std::string(name) + "\"";
        std::size_t pos = 0;
        while ((pos = text.find(quoted, pos)) != std::string::npos) {
            std::size_t i = pos + quoted.size();
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
                ++i;
            // Without a colon the quoted name is itself a value or plain text, so the search moves
            // past it.
            if (i >= text.size() || text[i] != ':') {
                pos += quoted.size();
                continue;
            }
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
                ++i;
            std::size_t start = i;
            std::size_t end = i;
            if (i < text.size() && text[i] == '"') {
                end = i + 1;
                // A backslash takes the next character with it, so an escaped quote does not end
                // the value.
                while (end < text.size() && text[end] != '"')
                    end += text[end] == '\\' ? 2 : 1;
                // Takes in the closing quote. The bound matters when the text breaks off inside
                // the string or right after a backslash, where end would pass the size.
                end = std::min(end + 1, text.size());
            } else {
                // An unquoted value, such as a number, runs up to the next separator, closing
                // bracket or line end.
                while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' &&
                       text[end] != '\n')
                    ++end;
            }
            text.replace(start, end - start, "\"" + std::string(SECRET_MASK) + "\"");
            // Resumes at the mask, behind the name just handled, since the text's length may have
            // changed.
            pos = start;
        }
        std::string assigned = std::string(name) + "=";
        pos = 0;
        while ((pos = text.find(assigned, pos)) != std::string::npos) {
            std::size_t start = pos + assigned.size();
            // With api_key=abc&x=1 only abc is replaced, and x=1 stays readable.
            std::size_t end = text.find_first_of("& \t\r\n\"", start);
            if (end == std::string::npos)
                end = text.size();
            text.replace(start, end - start, SECRET_MASK);
            pos = start;
        }
    }
    return text;
}

}  // namespace

bool is_secret_name(std::string_view name) {
    std::string lowered = text::ascii_lower(name);
    for (std::string_view secret : kSecretNames)
        if (lowered == secret)
            return true;
    return false;
}

// Walks the tree with its own stack instead of recursion. The stored pointers stay valid because
// members are overwritten in place, never added or removed.
void mask_secret_members(Json& value) {
    std::vector<Json*> pending{&value};
    while (!pending.empty()) {
        Json* node = pending.back();
        pending.pop_back();
        if (node->is_object()) {
            for (auto it = node->begin(); it != node->end(); ++it) {
                // The whole value goes, even a list or an object, and it is not queued, so no
                // pointer into the replaced part remains.
                if (is_secret_name(it.key()))
                    *it = std::string(SECRET_MASK);
                else if (it->is_structured())
                    pending.push_back(&*it);
            }
        } else if (node->is_array()) {
            for (Json& item : *node)
                if (item.is_structured())
                    pending.push_back(&item);
        }
    }
}

std::string body_for_log(std::string_view body) {
    // Cleaned before the try block so that the fallback also works on well-formed UTF-8.
    std::string clean = sanitize_utf8(body);
    try {
        Json parsed = parse_answer(clean);
        mask_secret_members(parsed);
        // Gives compact output on one line, with non-ASCII characters left unescaped.
        return parsed.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        return mask_secret_text(std::move(clean));
    }
}

std::string redact(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out = http::mask_url_credentials(text);
    for (const std::string& secret : secrets) {
        // Very short secrets would also match ordinary text. The test keeps out the empty string
        // as well, which find would match at every position without end.
        if (secret.size() < 4)
            continue;
        std::size_t pos = 0;
        while ((pos = out.find(secret, pos)) != std::string::npos) {
            out.replace(pos, secret.size(), SECRET_MASK);
            // Steps over the mask, so a secret that occurs within the mask cannot be replaced
            // again and again.
            pos += SECRET_MASK.size();
        }
    }
    return out;
}

}  // namespace pagewell::service
