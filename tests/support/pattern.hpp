#pragma once
// A regular expression (ECMAScript, as std::regex reads it) for checking log
// lines and texts in tests. It is compiled in a file of its own: <regex>
// costs every file that includes it seconds of compiling, and most tests
// read logs.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class Pattern {
public:
    explicit Pattern(std::string_view expression);
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;

    // Whether the whole of `text` matches.
    bool Matches(std::string_view text) const;
    // The whole of `text` matched: the match itself, then each group in
    // order ("" for a group that took no part); nothing if it does not match.
    std::optional<std::vector<std::string>> Match(std::string_view text) const;
    // Whether some part of `text` matches.
    bool Found(std::string_view text) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled;
};

}  // namespace testing_support
