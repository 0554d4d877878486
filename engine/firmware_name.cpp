#include "engine/firmware_name.h"

#include "base/file_name.h"

namespace qv20 {
namespace {

bool is_separator(char c, NameRule rule) {
    return c == '/' || (rule == NameRule::windows && c == '\\');
}

// On Windows ".\name", "name." and "name " are the same file in the same folder as "name":
// Windows drops the trailing dots and spaces of a name.
std::string without_dot_folder(std::string name, NameRule rule) {
    while (rule == NameRule::windows && name.size() > 2 && name[0] == '.' &&
           is_separator(name[1], rule)) {
        name.erase(0, 2);
    }
    while (rule == NameRule::windows && !name.empty() &&
           (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    return name;
}

bool same(const std::string& a, const std::string& b, NameRule rule) {
    return rule == NameRule::windows ? same_name_ignoring_case(a, b) : a == b;
}

}  // namespace

bool is_table_name(const std::string& typed, const std::string& table_name, NameRule rule) {
    return same(without_dot_folder(typed, rule), table_name, rule);
}

bool is_table_name_in_folder(const std::string& typed, const std::string& table_name,
                             NameRule rule) {
    const std::string name = without_dot_folder(typed, rule);
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (is_separator(name[i], rule)) {
            last = i;
        }
    }
    // Without a separator there is no folder. Under as_typed, "./x.bin" keeps its "./" and so
    // counts as being in a folder.
    return last != std::string::npos && same(name.substr(last + 1), table_name, rule);
}

}  // namespace qv20
