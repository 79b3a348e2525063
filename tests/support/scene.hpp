#pragma once
// Setting a scene up: what play would take long to reach (a score, a player
// standing somewhere, dead, hurt or cooling down, a flash at a given point),
// set at once, and the players of a match to act on directly; a practice
// round's player and target where a test wants them. Player, Match and
// Drill let it in; nothing but the tests uses it.

#include <cstdint>

#include "client/core/drill/drill.hpp"
#include "client/core/match/match.hpp"
#include "client/core/match/player.hpp"
#include "protocol/messages.hpp"
#include "rules/match_ledger.hpp"

namespace client {

struct Scene {
    static Player& LocalPlayer(Match& match) { return match.localPlayer; }
    static Player& OtherPlayer(Match& match) { return match.otherPlayer; }

    static void StandAt(Player& player, const Position& at) { player.position_ = at; }
    static void SetHealth(Player& player, const std::int64_t health) { player.health_ = health; }
    static void SetAlive(Player& player, const bool alive) { player.alive_ = alive; }
    // The local player's kills, on its player and in its match's ledger,
    // which ends the match at the tenth: the opponent died that often.
    static void SetKills(Match& match, const std::uint64_t kills) {
        match.localPlayer.kills_ = kills;
        const Position opponentAt = match.ledger.Place(Match::OpponentIndex);
        const protocol::Record back = protocol::MessagePlayerRespawn{opponentAt.X, opponentAt.Y};
        match.ledger = rules::MatchLedger({match.localPlayer.StartPosition(), match.otherPlayer.StartPosition()},
                                          rules::Keeper::PlayerZero);
        for (std::uint64_t i = 0; i < kills; ++i) {
            match.ledger.Apply(Match::OpponentIndex, protocol::MsgKilled, nullptr);
            match.ledger.Apply(Match::OpponentIndex, protocol::MsgRespawn, &back);
        }
    }
    static void SetCooldown(Player& player, const float milliseconds) { player.teleportCooldown_ = milliseconds; }

    // A flash at a given point: whether it is a teleport's or a death's, its
    // opacity, its growing size and the square as the last drawing left it.
    struct Flash {
        bool Teleporting = false;
        bool Dying = false;
        float Alpha = 0;
        float Size = 0;
        Rect Drawn;
        bool SpriteShown = true;
    };
    static void SetFlash(Player& player, const Flash& flash) {
        player.teleporting_ = flash.Teleporting;
        player.dying_ = flash.Dying;
        player.teleportAlpha_ = flash.Alpha;
        player.teleportRectW_ = player.teleportRectH_ = flash.Size;
        player.teleportRect_ = flash.Drawn;
        player.drawTexture_ = flash.SpriteShown;
    }
    // A round's player at `at`, the view following it, and its current
    // target at `target`.
    static void PlaceRound(Drill& drill, const Position& at, const Position& target) {
        drill.player.position_ = at;
        drill.camera = PlaceCamera(at);
        drill.player.PlaceFlash(drill.camera);
        drill.target = target;
    }
    // Only the growing size of the running flash.
    static void SetFlashSize(Player& player, const float size) { player.teleportRectW_ = player.teleportRectH_ = size; }
};

}  // namespace client
