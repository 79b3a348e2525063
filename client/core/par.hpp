#pragma once
// Par: the fewest keystrokes that take a player from one spot of the page to
// another with the motions of normal mode, and one key sequence that does
// it. Keys count as typed characters: `l` 1, `$` 1, `gg` 2, `10G` 3. It reads
// where each motion lands from the game's own code (normal_mode's Read, the
// camera that a position implies, the map's bounds), so it knows every
// motion the game has and never a rule of its own.
//
// Threads: any; a Par is used by one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/core/key_press.hpp"
#include "client/core/motion.hpp"
#include "client/core/pixels.hpp"
#include "client/core/thecode.hpp"

namespace client {

// One way to a spot in the fewest keys.
struct ParPath {
    std::vector<KeyPress> Keys;
    std::vector<Motion> Motions;  // the motions it runs, in order

    std::size_t Count() const { return Keys.size(); }
    // As typed: "12G$".
    std::string Text() const;
};

class Par {
public:
    explicit Par(const TheCode& code);

    // The fewest keys from `from` to every spot reachable from there; each
    // call replaces the last one's search.
    void From(const Position& from);
    // After From: one fewest-keys path to `to`, or none when `to` cannot be
    // reached. To `from` itself: no keys.
    std::optional<ParPath> To(const Position& to) const;
};

// From and To in one call.
std::optional<ParPath> FewestKeys(const TheCode& code, const Position& from, const Position& to);

}  // namespace client
