#pragma once
// The Replays list: the latest matches, one chosen with Up and Down and
// played with Return; Escape goes back to the menu.
//
// Threads: the client's main thread.

#include <cstddef>
#include <string>
#include <vector>

#include "client/core/match/key_press.hpp"
#include "client/shell/replay_source.hpp"

namespace client {

class ReplayList {
public:
    enum class Choice { None, Play, Back };

    // A new list, the first (newest) match selected.
    void Show(std::vector<ReplayListing> listings);
    // Up and Down move through the matches, stopping at either end; Return
    // plays the selected one; Escape goes back.
    Choice handleKeyDown(const KeyPress& key);

    const std::vector<ReplayListing>& Listings() const { return listings; }
    std::size_t Selected() const { return selected; }
    // The selected match, or none in an empty list.
    const ReplayListing* SelectedListing() const;

private:
    std::vector<ReplayListing> listings;
    std::size_t selected = 0;
};

}  // namespace client
