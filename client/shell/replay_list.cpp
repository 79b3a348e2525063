/*
 * Holds the listed matches and moves a selection that stops at both ends.
 */
#include "client/shell/replay_list.hpp"

namespace client {

void ReplayList::Show(std::vector<ReplayListing> listings_) {
    listings = std::move(listings_);
    selected = 0;
}

ReplayList::Choice ReplayList::handleKeyDown(const KeyPress& key) {
    switch (key.sym) {
    case SDLK_UP:
        if (selected > 0) --selected;
        return Choice::None;
    case SDLK_DOWN:
        // Compared as selected + 1 because size() - 1 would wrap around on an empty list.
        if (selected + 1 < listings.size()) ++selected;
        return Choice::None;
    case SDLK_RETURN: return listings.empty() ? Choice::None : Choice::Play;
    case SDLK_ESCAPE: return Choice::Back;
    default: return Choice::None;
    }
}

const ReplayListing* ReplayList::SelectedListing() const {
    // In an empty list 0 < 0 fails, giving null.
    return selected < listings.size() ? &listings[selected] : nullptr;
}

}  // namespace client
