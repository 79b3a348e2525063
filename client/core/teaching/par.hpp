#pragma once
// Par: the fewest keystrokes that take a player from one spot of the page to
// another with the motions of normal mode, and one key sequence that does
// it. Keys count as typed characters: `l` 1, `$` 1, `gg` 2, `10G` 3, `fa` 2.
// It reads where each motion lands from the game's own code (normal mode's
// Type from a fresh state, the camera that a position implies, the map's
// bounds that refuse a teleport), so it knows every motion of
// NormalModeMotions() and never a rule of its own.
//
// Where a motion lands depends on the spot alone, so the motions out of each
// spot are read once, the first time a search reaches it, and kept: the
// later searches over the same code walk what is known.
//
// Threads: any; a Par is used by one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/core/match/key_press.hpp"
#include "client/core/match/motion.hpp"
#include "client/core/match/pixels.hpp"
#include "client/core/match/thecode.hpp"

namespace client {

// One way to a spot in the fewest keys.
struct ParPath {
    std::vector<Keystroke> Keys;
    std::vector<Motion> Motions;          // the motions it runs, in order
    std::vector<std::size_t> MotionEnds;  // for each motion, the index of its last key

    std::size_t Count() const { return Keys.size(); }
    // As typed: "12G$", "fa".
    std::string Text() const;
    // The same, a space after each motion's keys: "12G $".
    std::string MotionsText() const;
};

// A spot the search reached, and its par.
struct ParSpot {
    Position At;
    std::int32_t Keys = 0;
};

class Par {
public:
    // `code` outlives the Par.
    explicit Par(const TheCode& code);

    // The fewest keys from `from` to every spot reachable from there; each
    // call replaces the last one's search. Once the spots around have been
    // searched from, it allocates nothing.
    void From(const Position& from);
    // After From: one fewest-keys path to `to`, or none when `to` cannot be
    // reached. To `from` itself: no keys.
    std::optional<ParPath> To(const Position& to) const;
    // After From: every spot reached, `from` first, each with its par.
    const std::vector<ParSpot>& Spots() const { return spots; }

private:
    // A motion out of a spot: where it lands, in how many keys, and how it
    // is typed: an entry of NormalModeMotions(), a count (0: none) and a
    // character (0: none).
    struct Arc {
        std::int32_t To = -1;
        std::int32_t Keys = 0;
        std::uint16_t Entry = 0;
        char Character = 0;
        std::int32_t Count = 0;
    };
    // A spot of the page and the arcs out of it, once read.
    struct Node {
        Position At;
        bool Read = false;
        std::uint32_t FirstArc = 0;
        std::uint32_t ArcCount = 0;
    };

    std::int32_t nodeAt(const Position& at);
    std::int32_t find(const Position& at) const;
    std::size_t slotOf(std::uint64_t key) const;
    void readArcs(std::int32_t node);
    void addArc(const Arc& arc);
    std::optional<Position> land(const Position& at, const Camera& view, std::size_t entry, std::int32_t count,
                                 char character) const;

    const TheCode& code;
    // The graph, kept from search to search.
    std::vector<Node> nodes;
    std::vector<Arc> arcs;
    // Open addressing over the nodes, by the bits of their positions.
    struct Slot {
        std::uint64_t Key = 0;
        std::int32_t Node = -1;
    };
    std::vector<Slot> slots;
    std::vector<std::int32_t> arcToward;  // while arcs are read: the arc to each node, or -1
    // The last search.
    std::int32_t start = -1;
    std::vector<std::int32_t> keys;       // a node's keys so far, or -1
    std::vector<std::int32_t> via;        // the arc that reached it
    std::vector<std::int32_t> cameFrom;   // the node that arc leaves
    std::vector<std::vector<std::int32_t>> byKeys;  // nodes waiting, by their keys so far
    std::vector<std::int32_t> reached;
    std::vector<ParSpot> spots;
};

// From and To in one call.
std::optional<ParPath> FewestKeys(const TheCode& code, const Position& from, const Position& to);

// Par over a trip of any player, live, watched or recorded: the fewest keys
// from `start` to `end` with `par` (its last search replaced); none when
// either cell lies off the map (a stream or a file may name any cell at all,
// NaN among them) or par finds no way there: no trip to measure.
std::optional<ParPath> ParOfTrip(Par& par, const Position& start, const Position& end);

}  // namespace client
