#include "store/names.h"

#include "text/whitespace.h"

namespace pagewell::store {

std::string normalize_name(std::string_view name) { return text::strip(name); }

std::string _unique_name(const std::string& name, const NameTakenTest& exists) {
    if (!exists(name)) return name;
    for (std::int64_t n = 2;; ++n) {
        std::string candidate = name + " (" + std::to_string(n) + ")";
        if (!exists(candidate)) return candidate;
    }
}

}  // namespace pagewell::store
