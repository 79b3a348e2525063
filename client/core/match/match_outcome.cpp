/*
 * Searches the outcome table row by row, by outcome or by history key, and falls back to Lost when
 * no row matches.
 */
#include "client/core/match/match_outcome.hpp"

#include <algorithm>

namespace client {

const OutcomeWords& WordsOf(const MatchOutcome outcome) {
    const auto found = std::find_if(OutcomeTable.begin(), OutcomeTable.end(),
                                    [outcome](const OutcomeWords& words) { return words.Outcome == outcome; });
    // The second call ends the recursion, for the table has a row for Lost.
    return found == OutcomeTable.end() ? WordsOf(MatchOutcome::Lost) : *found;
}

MatchOutcome OutcomeOfKey(const std::string_view key) {
    const auto found = std::find_if(OutcomeTable.begin(), OutcomeTable.end(),
                                    [key](const OutcomeWords& words) { return words.Key == key; });
    return found == OutcomeTable.end() ? MatchOutcome::Lost : found->Outcome;
}

}  // namespace client
