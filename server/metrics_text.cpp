/*
 * Builds the reply to one metrics scrape as text. MetricsText walks through the metrics in a fixed
 * order and writes each into an Exposition, which appends to a single string and gives it up at
 * the end. A plain metric is a header and one sample; the relayed commands share one header and
 * get a labelled sample for each row of the table. All values come from the two arguments, so no
 * state is kept between calls.
 */
#include "server/metrics_text.hpp"

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

namespace server {
namespace {

using common::Count;

// The commands a match relays, labelled with their names.
struct RelayedCommand {
    protocol::NetworkMessage Code;
    std::string_view Name;
};
// A code without a row gets no sample here, though the minute summary still counts it, since that
// adds up the whole of Relayed. Raise the size along with the rows: a spare element would print a
// sample with an empty label.
constexpr std::array<RelayedCommand, 9> RelayedCommands{{
    {protocol::MsgGameEnd, "MsgGameEnd"},
    {protocol::MsgDamage, "MsgDamage"},
    {protocol::MsgMoveDown, "MsgMoveDown"},
    {protocol::MsgKilled, "MsgKilled"},
    {protocol::MsgMoveLeft, "MsgMoveLeft"},
    {protocol::MsgMoveRight, "MsgMoveRight"},
    {protocol::MsgRespawn, "MsgRespawn"},
    {protocol::MsgTeleport, "MsgTeleport"},
    {protocol::MsgMoveUp, "MsgMoveUp"},
}};

class Exposition {
public:
    // Must be called once for a name and before its samples, as the format wants. The help text
    // goes in unescaped, so it may hold no line break or backslash.
    void Family(const std::string_view name, const std::string_view type, const std::string_view help) {
        fmt::format_to(std::back_inserter(text), "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
    }
    void Sample(const std::string_view name, const std::uint64_t value) {
        fmt::format_to(std::back_inserter(text), "{} {}\n", name, value);
    }
    void One(const std::string_view name, const std::string_view type, const std::string_view help,
             const std::uint64_t value) {
        Family(name, type, help);
        Sample(name, value);
    }
    // Moves the text out, so it can be called only on an Exposition that is given up, as by
    // std::move(out).
    std::string Text() && { return std::move(text); }

private:
    std::string text;
};

}  // namespace

std::string MetricsText(const common::CounterTotals& totals, const Gauges& gauges) {
    Exposition out;
    out.One("vellastrine_connections_open", "gauge", "Player connections open now.",
            totals.OpenConnections());
    out.One("vellastrine_connections_accepted_total", "counter", "Player connections accepted.",
            totals[Count::ConnectionsAccepted]);
    out.One("vellastrine_players_waiting", "gauge", "Players waiting for an opponent now.", gauges.PlayersWaiting);
    out.One("vellastrine_viewers", "gauge", "Viewers connected to the watch port now.", gauges.Viewers);
    out.One("vellastrine_matches_running", "gauge", "Matches whose game is not over and whose players are both still there.",
            totals.RunningMatches());
    out.One("vellastrine_matches_started_total", "counter", "Matches started.", totals[Count::MatchesStarted]);
    out.Family("vellastrine_commands_relayed_total", "counter", "Commands relayed from one player to the other, by command.");
    for (const RelayedCommand& command : RelayedCommands) {
        // Doubled braces are fmt's escape for single ones: the row for MsgDamage gives
        // vellastrine_commands_relayed_total{command="MsgDamage"}.
        out.Sample(fmt::format("vellastrine_commands_relayed_total{{command=\"{}\"}}", command.Name),
                   totals.Relayed[command.Code]);
    }
    out.One("vellastrine_received_bytes_total", "counter", "Bytes received from players.", totals[Count::BytesReceived]);
    out.One("vellastrine_sent_bytes_total", "counter", "Bytes sent to players.", totals[Count::BytesSent]);
    out.One("vellastrine_records_failed_total", "counter", "Received records that failed to decode and were dropped.",
            totals[Count::RecordsFailed]);
    out.One("vellastrine_slow_readers_cut_total", "counter",
            "Connections cut off because their player stopped reading what was sent.", totals[Count::SlowReadersCut]);
    return std::move(out).Text();
}

}  // namespace server
