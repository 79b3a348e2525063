/*
 * Finds a cheapest key sequence between two map positions with Dijkstra's algorithm, each key
 * costing 1. FewestKeys takes positions as nodes and the sequences from Sequences as edges, and
 * asks NormalMode::Read where each one lands. It notes the predecessor of each position it
 * reaches, then follows those links back from the goal to build the ParPath.
 */
#include "client/core/par.hpp"

#include <map>
#include <queue>
#include <string>
#include <utility>

#include "client/core/normal_mode.hpp"

// A plain search over the motion table, to be made fast.
namespace client {
namespace {

struct Edge {
    std::vector<KeyPress> keys;
    Motion which;
};

std::vector<Edge> Sequences() {
    std::vector<Edge> edges;
    for (const MotionKeys& motion : NormalModeMotions()) {
        if (motion.Argument == MotionArgument::Count) {
            // A motion that takes a count becomes one edge per line number: for 12 the edge holds
            // the keys 1 and 2, then the motion's own keys.
            for (int n = 1; n <= MapSize / CellSize; ++n) {
                Edge edge{{}, motion.Which};
                for (const char digit : std::to_string(n)) edge.keys.push_back({SDLK_0 + (digit - '0'), KMOD_NONE});
                edge.keys.insert(edge.keys.end(), motion.Keys.begin(), motion.Keys.end());
                edges.push_back(edge);
            }
        } else {
            edges.push_back({motion.Keys, motion.Which});
        }
    }
    return edges;
}

using Spot = std::pair<float, float>;

struct Found {
    std::size_t cost;
    Spot from;
    std::size_t edge;
};

}  // namespace

std::string ParPath::Text() const {
    std::string text;
    for (const KeyPress& key : Keys) text += KeyText(key);
    return text;
}

std::optional<ParPath> FewestKeys(const TheCode& code, const Position& from, const Position& to) {
    static const std::vector<Edge> edges = Sequences();
    std::map<Spot, Found> best;
    using Entry = std::pair<std::size_t, Spot>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    const Spot start{from.X, from.Y};
    best[start] = {0, start, 0};
    queue.push({0, start});
    while (!queue.empty()) {
        const auto [cost, spot] = queue.top();
        queue.pop();
        // A spot that got cheaper after it was queued leaves its old entry behind, since the queue
        // cannot lower a cost in place. Such entries are skipped here.
        if (cost != best[spot].cost) continue;
        // Entries leave the queue cheapest first, so the goal's cost is final once it comes out.
        if (spot == Spot{to.X, to.Y}) break;
        const Position at{spot.first, spot.second};
        for (std::size_t i = 0; i < edges.size(); ++i) {
            // A fresh NormalMode per edge keeps a pending count or g out of the next sequence.
            // Only the last key's command survives the loop, so a sequence that ends in Pending or
            // None is dropped.
            NormalMode keys;
            NormalCommand command;
            for (const KeyPress& key : edges[i].keys) command = keys.Read(key, at, PlaceCamera(at), code);
            if (command.What != NormalCommand::Step && command.What != NormalCommand::Motion) continue;
            if (!OnMap(command.To) || command.To == at) continue;
            const Spot next{command.To.X, command.To.Y};
            const std::size_t nextCost = cost + edges[i].keys.size();
            const auto known = best.find(next);
            if (known != best.end() && known->second.cost <= nextCost) continue;
            best[next] = {nextCost, spot, i};
            queue.push({nextCost, next});
        }
    }
    const auto reached = best.find({to.X, to.Y});
    if (reached == best.end()) return std::nullopt;
    ParPath path;
    for (Spot spot = reached->first; spot != start;) {
        const Found& step = best[spot];
        path.Keys.insert(path.Keys.begin(), edges[step.edge].keys.begin(), edges[step.edge].keys.end());
        path.Motions.insert(path.Motions.begin(), edges[step.edge].which);
        spot = step.from;
    }
    return path;
}

}  // namespace client
