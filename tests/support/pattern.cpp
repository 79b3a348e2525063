/*
 * Wraps a std::regex compiled once in the constructor, which the matching methods then share
 * without changing it.
 */
#include "support/pattern.hpp"

#include <regex>

namespace testing_support {

struct Pattern::Compiled {
    std::regex expression;
};

// A malformed expression throws std::regex_error from here.
Pattern::Pattern(const std::string_view expression)
    : compiled(std::make_unique<Compiled>(Compiled{std::regex(expression.begin(), expression.end())})) {}

// Defaulted here, where Compiled is complete, because unique_ptr needs that to delete it.
Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

bool Pattern::Matches(const std::string_view text) const {
    return std::regex_match(text.begin(), text.end(), compiled->expression);
}

std::optional<std::vector<std::string>> Pattern::Match(const std::string_view text) const {
    std::match_results<std::string_view::const_iterator> found;
    if (!std::regex_match(text.begin(), text.end(), found, compiled->expression)) return std::nullopt;
    std::vector<std::string> groups;
    // The expression (a)|(b) on "b" gives "b", "", "b"; str() copies, so the result outlives text.
    for (const auto& group : found) groups.push_back(group.str());
    return groups;
}

bool Pattern::Found(const std::string_view text) const {
    return std::regex_search(text.begin(), text.end(), compiled->expression);
}

}  // namespace testing_support
