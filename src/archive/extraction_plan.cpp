#include "archive/extraction_plan.h"

#include "archive/member_path.h"
#include "platform/platform.h"
#include "text/quote.h"
#include "text/unicode.h"

#include <unicode/uchar.h>

#include <unordered_map>

namespace pagewell::archive {

namespace {

std::string cannot_extract(const std::string& name, const std::string& why) {
    return "Cannot extract " + text::quoted_literal(name) + ": " + why;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i)
        path += (i > 0 ? "/" : "") + parts[i];
    return path;
}

// The paths the members need, part by part, as a tree of names under the file system's keys; each
// node remembers the first member that needs it as a file and the first that needs it as a
// folder. Linear in the number of parts, however deep the paths.
class PathTree {
public:
    explicit PathTree(FileSystem target) : target_(target), nodes_(1) {}

    // Adds the member's path; returns the clash it makes with an earlier member, if any.
    std::optional<std::string> add(std::size_t member, const PlannedMember& planned,
                                   const std::vector<PlannedMember>& all) {
        std::size_t node = 0;  // the staging folder
        for (std::size_t k = 0; k < planned.parts.size(); ++k) {
            node = child(node, planned.parts[k]);
            const bool as_file = k + 1 == planned.parts.size() && !planned.folder;
            Node& n = nodes_[node];
            const auto path = [&] { return text::quoted_literal(joined(planned.parts, k + 1)); };
            if (as_file) {
                if (n.as_folder)
                    return cannot_extract(planned.name, "its path " + path() + " is a folder of " +
                                                            text::quoted_literal(all[*n.as_folder].name) +
                                                            " in the same archive");
                if (!n.as_file)
                    n.as_file = member;
            } else {
                if (n.as_file)
                    return cannot_extract(planned.name, "its folder " + path() + " is the file " +
                                                            text::quoted_literal(all[*n.as_file].name) +
                                                            " of the same archive");
                if (!n.as_folder)
                    n.as_folder = member;
            }
        }
        return std::nullopt;
    }

private:
    struct Node {
        std::optional<std::size_t> as_file;
        std::optional<std::size_t> as_folder;
    };

    std::size_t child(std::size_t parent, const std::string& name) {
        std::string key = std::to_string(parent);
        key += '/';
        key += name_key(name, target_);
        const auto [it, added] = children_.try_emplace(std::move(key), nodes_.size());
        if (added)
            nodes_.emplace_back();
        return it->second;
    }

    FileSystem target_;
    std::vector<Node> nodes_;
    std::unordered_map<std::string, std::size_t> children_;
};

// Why the file system takes no file of this name (one path part, UTF-8), if it takes none.
std::optional<std::string> refused_name(const std::string& name, FileSystem target) {
    constexpr std::size_t LONGEST_NAME = 255;
    if (target == FileSystem::posix) {
        if (name.size() > LONGEST_NAME)
            return "the name " + text::quoted_literal(name) + " is longer than 255 bytes";
        return std::nullopt;
    }
    std::size_t utf16_units = 0;
    for (const char32_t c : text::to_u32(name)) {
        if (c < 0x20)
            return "the name " + text::quoted_literal(name) + " holds a control character, which Windows does not allow";
        utf16_units += c > 0xFFFF ? 2 : 1;
    }
    if (utf16_units > LONGEST_NAME)
        return "the name " + text::quoted_literal(name) + " is longer than 255 characters";
    return std::nullopt;
}

}  // namespace

FileSystem target_file_system() {
    return platform::is_windows ? FileSystem::windows : FileSystem::posix;
}

std::string name_key(std::string_view name, FileSystem target) {
    if (target == FileSystem::posix)
        return std::string(name);
    // Windows drops trailing full stops and blanks from a name.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.remove_suffix(1);
    // Windows compares names through a table of simple upper-case mappings; folding the upper case
    // as well also joins what that table may join and ICU's upper case does not. Joining too much
    // only refuses an archive no maker would build.
    std::u32string key = text::to_u32(name);
    for (char32_t& c : key)
        c = static_cast<char32_t>(u_foldCase(u_toupper(static_cast<UChar32>(c)), U_FOLD_CASE_DEFAULT));
    return text::to_utf8(key);
}

ExtractionPlan plan_extraction(const std::vector<std::string>& names,
                               const std::vector<std::optional<std::string>>& unsafe, FileSystem target,
                               const StopCheck& stop) {
    ExtractionPlan plan;
    plan.members.reserve(names.size());
    PathTree tree(target);
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (stop && stop())
            throw ReadingStopped();
        PlannedMember member;
        member.name = names[index];
        member.folder = is_folder_name(member.name);
        member.parts = staged_path_parts(member.name);
        if (member.parts.empty() && !member.folder)
            member.failure = cannot_extract(member.name, "its name holds no file name");
        for (const std::string& part : member.parts)
            if (std::optional<std::string> why = refused_name(part, target); why && !member.failure)
                member.failure = cannot_extract(member.name, *why);
        if (index < unsafe.size() && unsafe[index] && !member.failure)
            member.failure = cannot_extract(member.name, *unsafe[index]);
        member.counts = !member.folder && !member.failure && member.parts.front().front() != '.';
        plan.members.push_back(std::move(member));
        if (std::optional<std::string> clash = tree.add(index, plan.members.back(), plan.members); clash && !plan.clash)
            plan.clash = std::move(clash);
        if (plan.members.back().counts)
            ++plan.files;
    }
    return plan;
}

ExtractionPlan plan_extraction(const ZipArchive& zip, FileSystem target) {
    const std::vector<std::optional<std::string>> unsafe = zip.unsafe_entries();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(zip.count()));
    for (std::int64_t index = 0; index < zip.count(); ++index)
        names.push_back(zip.name(index));
    return plan_extraction(names, unsafe, target, zip.stop_check());
}

}  // namespace pagewell::archive
