#include "client/core/teaching/par.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

#include "client/core/match/normal_mode.hpp"

namespace client {
namespace {

// Far more counts than a row has columns or the page has lines: a guard
// against a counted motion that never stops landing somewhere new.
constexpr std::int32_t CountLimit = 1000;

// The keys of a count as typed: "12" is two keys.
std::int32_t Digits(std::int32_t count) {
    std::int32_t digits = 0;
    for (; count > 0; count /= 10) ++digits;
    return digits;
}

// A key types a character as text only when it is printable: the others on
// a row (a tab, a carriage return) no find can look for.
bool Printable(const unsigned char c) {
    return c >= ' ' && c < 0x7F;
}

// The keystroke of every character, made once.
const Keystroke& TypedCharacter(const char c) {
    static const std::array<Keystroke, 128> typed = [] {
        std::array<Keystroke, 128> all{};
        for (unsigned char each = ' '; each < 0x7F; ++each) all[each] = Typed(static_cast<char>(each));
        return all;
    }();
    return typed[static_cast<unsigned char>(c) & 0x7F];
}

// +0 for -0, so that equal positions have equal bits.
std::uint64_t KeyOf(const Position& at) {
    return (std::uint64_t{std::bit_cast<std::uint32_t>(at.X + 0.0F)} << 32) | std::bit_cast<std::uint32_t>(at.Y + 0.0F);
}

}  // namespace

std::string ParPath::Text() const {
    std::string text;
    for (const Keystroke& key : Keys) text += KeyText(key);
    return text;
}

std::string ParPath::MotionsText() const {
    std::string text;
    std::size_t motion = 0;
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        text += KeyText(Keys[i]);
        if (motion < MotionEnds.size() && MotionEnds[motion] == i && i + 1 < Keys.size()) {
            text += ' ';
            ++motion;
        }
    }
    return text;
}

Par::Par(const TheCode& code_) : code(code_), slots(4096) {}

// Dijkstra with a bucket for each count of keys: every motion costs at least
// one key, so a bucket is complete before it is taken.
void Par::From(const Position& from) {
    start = nodeAt(from);
    std::fill(keys.begin(), keys.end(), -1);
    for (auto& waiting : byKeys) waiting.clear();
    reached.clear();
    const auto reach = [&](const std::int32_t node, const std::int32_t count, const std::int32_t arc,
                           const std::int32_t before) {
        const auto at = static_cast<std::size_t>(node);
        if (keys[at] >= 0 && keys[at] <= count) return;
        if (keys[at] < 0) reached.push_back(node);
        keys[at] = count;
        via[at] = arc;
        cameFrom[at] = before;
        if (static_cast<std::size_t>(count) >= byKeys.size()) byKeys.resize(static_cast<std::size_t>(count) + 1);
        byKeys[static_cast<std::size_t>(count)].push_back(node);
    };
    reach(start, 0, -1, -1);
    for (std::size_t count = 0; count < byKeys.size(); ++count) {
        for (std::size_t i = 0; i < byKeys[count].size(); ++i) {
            const std::int32_t node = byKeys[count][i];
            if (keys[static_cast<std::size_t>(node)] != static_cast<std::int32_t>(count)) continue;
            if (!nodes[static_cast<std::size_t>(node)].Read) readArcs(node);
            const Node& here = nodes[static_cast<std::size_t>(node)];
            for (std::uint32_t arc = here.FirstArc; arc != here.FirstArc + here.ArcCount; ++arc) {
                reach(arcs[arc].To, static_cast<std::int32_t>(count) + arcs[arc].Keys, static_cast<std::int32_t>(arc), node);
            }
        }
    }
    spots.clear();
    for (const std::int32_t node : reached) {
        spots.push_back({nodes[static_cast<std::size_t>(node)].At, keys[static_cast<std::size_t>(node)]});
    }
}

// Every entry of the table from the spot, each with every count and
// character it takes. The count is none, or 1 up (a count it needs), or none
// and then 1 up (a count it may take); counts go up until normal mode
// refuses one, or one lands off the map or where the count before it
// landed: a larger count goes no farther. Of the ways to one spot, the
// fewest keys are kept, the first in the table's order among equals.
//
// ; and , are left out: they repeat a find that the same path could type
// with a count in place of the repeats, in as few keys or fewer, and a
// search that carried the last find in each spot would be many times larger.
void Par::readArcs(const std::int32_t node) {
    const Position here = nodes[static_cast<std::size_t>(node)].At;
    const Camera view = PlaceCamera(here);
    const auto first = static_cast<std::uint32_t>(arcs.size());

    std::array<char, 128> characters{};
    std::size_t characterCount = 0;
    std::array<bool, 128> seen{};
    for (const char c : code.RowText(here.Y)) {
        const auto byte = static_cast<unsigned char>(c);
        if (!Printable(byte) || seen[byte]) continue;
        seen[byte] = true;
        characters[characterCount++] = c;
    }
    static constexpr char NoCharacter = 0;

    const std::vector<MotionKeys>& motions = NormalModeMotions();
    for (std::size_t entry = 0; entry < motions.size(); ++entry) {
        const MotionKeys& motion = motions[entry];
        if (motion.Argument == MotionArgument::LastFind) continue;
        const bool takesCharacter = motion.Argument == MotionArgument::Character;
        const char* const firstCharacter = takesCharacter ? characters.data() : &NoCharacter;
        const std::size_t characterTries = takesCharacter ? characterCount : 1;
        const auto typed = static_cast<std::int32_t>(motion.Keys.size()) + (takesCharacter ? 1 : 0);
        for (const char* character = firstCharacter; character != firstCharacter + characterTries; ++character) {
            const auto arc = [&](const std::int32_t count, const Position& to) {
                if (to == here) return;  // a teleport in place is no move
                addArc(Arc{nodeAt(to), typed + Digits(count), static_cast<std::uint16_t>(entry), *character, count});
            };
            if (motion.Argument != MotionArgument::Count) {
                if (const auto to = land(here, view, entry, 0, *character); to && OnMap(*to)) arc(0, *to);
            }
            if (motion.Argument != MotionArgument::Count && !motion.Counted) continue;
            std::optional<Position> before;
            for (std::int32_t count = 1; count < CountLimit; ++count) {
                const auto to = land(here, view, entry, count, *character);
                if (!to || !OnMap(*to) || to == before) break;
                before = to;
                arc(count, *to);
            }
        }
    }
    Node& read = nodes[static_cast<std::size_t>(node)];
    read.Read = true;
    read.FirstArc = first;
    read.ArcCount = static_cast<std::uint32_t>(arcs.size()) - first;
    for (std::uint32_t arc = first; arc != arcs.size(); ++arc) arcToward[static_cast<std::size_t>(arcs[arc].To)] = -1;
}

void Par::addArc(const Arc& arc) {
    std::int32_t& toward = arcToward[static_cast<std::size_t>(arc.To)];
    if (toward >= 0) {
        if (arcs[static_cast<std::size_t>(toward)].Keys > arc.Keys) arcs[static_cast<std::size_t>(toward)] = arc;
        return;
    }
    toward = static_cast<std::int32_t>(arcs.size());
    arcs.push_back(arc);
}

std::optional<Position> Par::land(const Position& at, const Camera& view, const std::size_t entry,
                                  const std::int32_t count, const char character) const {
    NormalMode typing;
    if (count > 0) {
        char digits[12];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, count);
        for (const char* digit = digits; digit != end; ++digit) typing.Type(TypedCharacter(*digit), at, view, code);
    }
    NormalCommand command;
    for (const Keystroke& key : NormalModeMotions()[entry].Keys) command = typing.Type(key, at, view, code);
    if (character != 0) command = typing.Type(TypedCharacter(character), at, view, code);
    if (command.What != NormalCommand::Step && command.What != NormalCommand::Motion) return std::nullopt;
    return command.To;
}

std::int32_t Par::nodeAt(const Position& at) {
    if (const std::int32_t known = find(at); known >= 0) return known;
    if ((nodes.size() + 1) * 2 > slots.size()) {
        // Half full: twice the slots, every node placed again.
        slots.assign(slots.size() * 2, Slot{});
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const std::uint64_t key = KeyOf(nodes[i].At);
            slots[slotOf(key)] = Slot{key, static_cast<std::int32_t>(i)};
        }
    }
    const auto node = static_cast<std::int32_t>(nodes.size());
    const std::uint64_t key = KeyOf(at);
    slots[slotOf(key)] = Slot{key, node};
    nodes.push_back(Node{at});
    keys.push_back(-1);
    via.push_back(-1);
    cameFrom.push_back(-1);
    arcToward.push_back(-1);
    return node;
}

// The slot that holds `at`, or the empty one where it would go.
std::size_t Par::slotOf(const std::uint64_t key) const {
    std::uint64_t mixed = key;  // splitmix64's finaliser
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ULL;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBULL;
    mixed ^= mixed >> 31;
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = static_cast<std::size_t>(mixed) & mask;
    while (slots[slot].Node >= 0 && slots[slot].Key != key) slot = (slot + 1) & mask;
    return slot;
}

std::int32_t Par::find(const Position& at) const {
    return slots[slotOf(KeyOf(at))].Node;
}

std::optional<ParPath> Par::To(const Position& to) const {
    const std::int32_t node = find(to);
    if (node < 0 || keys[static_cast<std::size_t>(node)] < 0) return std::nullopt;
    std::vector<std::int32_t> trail;
    for (std::int32_t at = node; at != start; at = cameFrom[static_cast<std::size_t>(at)]) {
        trail.push_back(via[static_cast<std::size_t>(at)]);
    }
    ParPath path;
    for (auto arc = trail.rbegin(); arc != trail.rend(); ++arc) {
        const Arc& motion = arcs[static_cast<std::size_t>(*arc)];
        const MotionKeys& typed = NormalModeMotions()[motion.Entry];
        if (motion.Count > 0) {
            for (const char digit : std::to_string(motion.Count)) path.Keys.push_back(Typed(digit));
        }
        path.Keys.insert(path.Keys.end(), typed.Keys.begin(), typed.Keys.end());
        if (motion.Character != 0) path.Keys.push_back(Typed(motion.Character));
        path.Motions.push_back(typed.Which);
        path.MotionEnds.push_back(path.Keys.size() - 1);
    }
    return path;
}

std::optional<ParPath> ParOfTrip(Par& par, const Position& start, const Position& end) {
    if (!OnMap(start) || !OnMap(end)) return std::nullopt;
    par.From(start);
    return par.To(end);
}

std::optional<ParPath> FewestKeys(const TheCode& code, const Position& from, const Position& to) {
    Par par(code);
    par.From(from);
    return par.To(to);
}

}  // namespace client
