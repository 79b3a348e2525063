// A player's rules frame by frame: the two-flash teleport, damage, death and
// respawn, and where it stands on screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/core/match/player.hpp"
#include "support/recording_link.hpp"
#include "support/scene.hpp"
#include "support/log_capture.hpp"

namespace {

using client::Camera;
using client::Player;
using client::Position;
using protocol::MessagePlayerDamage;
using protocol::MessagePlayerRespawn;
using testing_support::Sent;
using testing_support::SentCommand;

// NaN compares false with everything, so a bounds check written as "below 0 or above 1280" would
// let it pass.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr std::int64_t Int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();

// The first two numbers are the view's offset on the map, the last two its size. Start therefore
// appears at 96 - 0 - 32 = 64 and 352 - 24 - 32 = 296, the 32 being half the sprite.
const Camera View{0, 24, 1280, 720};
const Position Start{96, 352};
const Position Right{160, 352};

// A link that keeps what is sent on it.
struct Recorder : testing_support::RecordingLink {
    client::LinkPtr link = Make();
};

Player LocalAt(const Position& at) {
    return Player(true, at);
}

// One frame of a player: its update, then the flash placed as drawing places
// it. Says whether the local player came back in it.
bool Frame(Player& player, const float deltaTime) {
    const bool respawned = player.Update(deltaTime);
    // Update looks at the square as last placed to choose between growing and fading, so placement
    // has to follow each update. Calling Update alone would leave it deciding from a stale square.
    player.PlaceFlash(View);
    return respawned;
}

// What a frame shows of a teleporting player.
struct Shown {
    Position At;
    bool Drawn = false;
    bool Teleporting = false;
    // Fading takes off half a unit per millisecond, so this has to hold fractions such as 254.5.
    float Alpha = 0;
    // The width of the square as placed, in whole pixels: a size of 1.5 is recorded as 1.
    std::int32_t Width = 0;
};

// Frames of 1 ms; element i is the state after frame i + 1.
std::vector<Shown> Trace(Player& player, const int frames) {
    std::vector<Shown> trace;
    for (int i = 0; i < frames; ++i) {
        Frame(player, 1);
        trace.push_back({player.Position(), player.drawTexture(), player.teleporting(), player.teleportAlpha(),
                         player.teleportRect().W});
    }
    return trace;
}

// Every field a refused teleport must leave alone.
struct Snapshot {
    Position At, TeleportTo;
    bool Teleporting, Drawn, Alive;
    float Cooldown, Alpha, RectW, RectH;
    client::Rect Rect;
    std::int64_t Health;
    // The defaulted comparison takes in each field, including any added later. A NaN in a float
    // field would make a snapshot differ even from itself.
    bool operator==(const Snapshot&) const = default;
};

// The values are matched to Snapshot's fields by position alone. The four floats in a row could be
// swapped without a compile error, so keep both orders in step.
Snapshot Snap(const Player& p) {
    return {p.Position(), p.TeleportPosition(), p.teleporting(), p.drawTexture(), p.IsAlive(), p.teleportCooldown(),
            p.teleportAlpha(), p.teleportRectW(), p.teleportRectH(), p.teleportRect(), p.health()};
}

TEST(PlayerTeleport, StartsOnlyInsideTheMap) {
    // The very next float after 1280, which shows that the edge itself belongs to the map and
    // nothing past it does.
    const float above = std::nextafter(1280.0F, 2000.0F);
    const struct {
        const char* name;
        float x, y;
        bool starts;
    } cases[] = {
        {"origin", 0, 0, true},
        {"far corner", 1280, 1280, true},
        {"left edge, bottom edge", 0, 1280, true},
        {"just left of the map", -0.01F, 640, false},
        {"just above the map", 640, -0.01F, false},
        {"just right of the map", above, 640, false},
        {"just below the map", 640, above, false},
        {"x NaN", NaN, 640, false},
        {"y NaN", 640, NaN, false},
        {"x infinite", Infinity, 640, false},
        {"y minus infinity", 640, -Infinity, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player player = LocalAt(Start);
        const Snapshot before = Snap(player);
        ASSERT_EQ(player.StartTeleport(c.x, c.y), c.starts);
        if (!c.starts) {
            EXPECT_EQ(Snap(player), before);
            continue;
        }
        EXPECT_TRUE(player.teleporting());
        EXPECT_EQ(player.teleportCooldown(), 500);
        EXPECT_EQ(player.TeleportPosition(), (Position{c.x, c.y}));
        EXPECT_EQ(player.teleportRectW(), 1);
        EXPECT_EQ(player.teleportRectH(), 1);
        EXPECT_EQ(player.teleportAlpha(), 255);
        // Accepting a teleport only arms it: the player stays where it is, still drawn, until the
        // first flash is spent.
        EXPECT_EQ(player.Position(), Start);
        EXPECT_TRUE(player.drawTexture());
        // The square on screen is still empty because no frame has placed it yet; only its size
        // has been set to 1.
        EXPECT_EQ(player.teleportRect(), client::Rect{});
    }
}

TEST(PlayerTeleport, RefusedWhileBusyWithoutChangingAnything) {
    const struct {
        const char* name;
        void (*prepare)(Player&);
    } cases[] = {
        {"teleporting", [](Player& p) { p.StartTeleport(Right.X, Right.Y); }},
        {"cooling down, teleport over", [](Player& p) { client::Scene::SetCooldown(p, 0.25F); }},
        {"dead", [](Player& p) { p.Die(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player player = LocalAt(Start);
        c.prepare(player);
        // Taken after prepare, which changes the player itself, so that only the refused call is
        // measured.
        const Snapshot before = Snap(player);
        // The target lies inside the map, so the refusal can come only from the player's state. A
        // quarter of a millisecond of cooldown left is enough for it.
        EXPECT_FALSE(player.StartTeleport(32, 32));
        EXPECT_EQ(Snap(player), before);
    }
}

TEST(PlayerTeleport, CooldownCountsDownFrom500) {
    Player player = LocalAt(Start);
    ASSERT_TRUE(player.StartTeleport(Right.X, Right.Y));
    player.Update(300);
    EXPECT_EQ(player.teleportCooldown(), 200);
    player.Update(300);
    // The cooldown is not clamped at 0: 200 - 300 leaves -100. Whoever reads it must therefore
    // take any value of 0 or less as ready, and not compare it with 0.
    EXPECT_EQ(player.teleportCooldown(), -100);
    player.Update(300);
    EXPECT_EQ(player.teleportCooldown(), -100) << "the cooldown stops once it is over";

    Player cooled = LocalAt(Start);
    client::Scene::SetCooldown(cooled, -100);
    EXPECT_TRUE(cooled.StartTeleport(Right.X, Right.Y));
}

TEST(PlayerTeleport, TwoFlashesWithTheJumpBetweenThem) {
    // A new player's square was never drawn, so its first flash grows at once.
    Player player = LocalAt(Start);
    ASSERT_TRUE(player.StartTeleport(Right.X, Right.Y));
    // The square grows from 1 to 64 at half a pixel per ms, which takes 126 ms, and the alpha
    // falls from 255 at half a unit per ms, which takes 510. The flash is thus spent at 636 and
    // the jump comes one frame later, at 637. The second flash repeats this: 637 + 126 = 763, +
    // 510 = 1273, and the teleport is over at 1274.
    const std::vector<Shown> trace = Trace(player, 1300);
    const struct {
        const char* name;
        int frame;  // 1-based, 1 ms each
        bool jumped, drawn, teleporting;
        float alpha;
        std::int32_t width;
    } cases[] = {
        {"first flash grows, sprite drawn", 1, false, true, true, 255, 1},
        {"first flash fully grown after 126 ms", 126, false, true, true, 255, 64},
        {"first fading step hides the sprite", 127, false, false, true, 254.5F, 64},
        {"first flash spent after 636 ms, no jump yet", 636, false, false, true, 0, 64},
        {"the jump starts the second flash", 637, true, false, true, 255, 1},
        {"second flash grows, sprite still hidden", 763, true, false, true, 255, 64},
        {"second flash fades, sprite shown", 764, true, true, true, 254.5F, 64},
        {"second flash spent", 1273, true, true, true, 0, 64},
        {"teleport over", 1274, true, true, false, 0, 64},
        {"nothing changes afterwards", 1300, true, true, false, 0, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown& shown = trace[static_cast<std::size_t>(c.frame - 1)];
        EXPECT_EQ(shown.At, c.jumped ? Right : Start);
        EXPECT_EQ(shown.Drawn, c.drawn);
        EXPECT_EQ(shown.Teleporting, c.teleporting);
        // Exact comparison works here because steps of one half have no rounding error in a float.
        EXPECT_EQ(shown.Alpha, c.alpha);
        EXPECT_EQ(shown.Width, c.width);
    }
    // The table samples only a few frames, so this looks at each one before the jump.
    for (int frame = 1; frame < 637; ++frame) {
        ASSERT_EQ(trace[static_cast<std::size_t>(frame - 1)].At, Start) << "jumped early, at " << frame << " ms";
    }
}

TEST(PlayerTeleport, LaterFlashFadesOneStepBeforeGrowing) {
    // A finished flash leaves a 64-pixel square, so the next teleport's first
    // update is a fading step and the sprite stays hidden through the growth.
    Player player = LocalAt(Start);
    ASSERT_TRUE(player.StartTeleport(Right.X, Right.Y));
    // 1300 ms outlasts both the teleport, over at 1274, and its cooldown of 500, so the second
    // StartTeleport is accepted.
    Trace(player, 1300);
    ASSERT_TRUE(player.StartTeleport(Start.X, Start.Y));
    const std::vector<Shown> trace = Trace(player, 637);
    EXPECT_FALSE(trace[0].Drawn);
    // The old 64-pixel square is still the one last placed, so this frame fades by half a unit
    // although the new size is 1.
    EXPECT_EQ(trace[0].Alpha, 254.5F);
    EXPECT_EQ(trace[0].Width, 1);
    EXPECT_FALSE(trace[126].Drawn);
    EXPECT_EQ(trace[126].Width, 64);
    // The jump still comes at 637: one fading step, 126 of growth, then the remaining 509 fading
    // steps make 636.
    EXPECT_EQ(trace[635].At, Right);
    EXPECT_EQ(trace[636].At, Start);
}

// When the target is the player's own position there is nothing to jump to, so the teleport ends
// where the jump would have been, after one flash, and the fading does not hide the sprite.
TEST(PlayerTeleport, InPlaceShowsOneFlashWithTheSpriteDrawn) {
    Player player = LocalAt(Start);
    ASSERT_TRUE(player.StartTeleport(Start.X, Start.Y));
    const std::vector<Shown> trace = Trace(player, 700);
    for (std::size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_EQ(trace[i].At, Start);
        ASSERT_TRUE(trace[i].Drawn);
        ASSERT_LE(trace[i].Alpha, 255);
    }
    // Index 635 is frame 636: the flash is already spent, but the teleport is ended only by the
    // next update.
    EXPECT_TRUE(trace[635].Teleporting);
    EXPECT_EQ(trace[635].Alpha, 0);
    EXPECT_FALSE(trace[636].Teleporting);
}

// Growing, fading and jumping happen in separate updates, so a long frame cannot skip a phase; it
// can only make the teleport last longer.
TEST(PlayerTeleport, JumpNeverComesBefore636MsWhateverTheFrameLength) {
    for (const float frameLength : {1.0F, 3.0F, 7.0F, 16.0F, 33.0F, 100.0F, 250.0F, 700.0F}) {
        SCOPED_TRACE(frameLength);
        Player player = LocalAt(Start);
        ASSERT_TRUE(player.StartTeleport(Right.X, Right.Y));
        float elapsed = 0;
        while (player.Position() == Start) {
            // A teleport that never jumped would otherwise keep the loop running for ever.
            ASSERT_LT(elapsed, 10000) << "never jumped";
            elapsed += frameLength;
            Frame(player, frameLength);
        }
        // This is the time at the end of the frame before the jump, by which the flash must
        // already have had its 636 ms. With 1 ms frames it is 637 - 1, exactly the limit.
        EXPECT_GE(elapsed - frameLength, 636) << "the first flash was cut short";
        while (player.teleporting()) {
            ASSERT_LT(elapsed, 10000) << "never ended";
            elapsed += frameLength;
            Frame(player, frameLength);
        }
        EXPECT_EQ(player.Position(), Right);
        EXPECT_TRUE(player.drawTexture());
    }
}

TEST(PlayerDamage, LocalPlayerDiesAtZero) {
    // Health stops at 0 from below but has no ceiling at 100: the smallest damage, subtracted from
    // 100, would overflow and ends at the largest integer instead. A hit of 0 on health 0 still
    // counts as a death.
    const struct {
        const char* name;
        std::int64_t health, amount, healthAfter;
        bool dies;
    } cases[] = {
        {"10 health, 10 damage", 10, 10, 0, true},
        {"10 health, 9 damage", 10, 9, 1, false},
        {"full health, 100 damage", 100, 100, 0, true},
        {"overkill stops at 0", 5, 50, 0, true},
        {"negative damage heals", 50, -20, 70, false},
        {"dead player hit again", 0, 0, 0, true},
        {"largest damage", 100, Int64Max, 0, true},
        {"smallest damage saturates", 100, Int64Min, Int64Max, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        Player player = LocalAt(Start);
        client::Scene::SetHealth(player, c.health);
        int deaths = 0;
        // Counting, rather than setting a flag, also catches a callback that runs twice for one
        // death.
        player.OnPlayerDie = [&] { ++deaths; };
        player.TakeDamage(c.amount, recorder.link);
        EXPECT_EQ(player.health(), c.healthAfter);
        EXPECT_EQ(player.IsAlive(), !c.dies);
        EXPECT_EQ(deaths, c.dies ? 1 : 0);
        // The local player reports only its death. A hit it survives sends nothing.
        EXPECT_EQ(recorder.sent, c.dies ? std::vector{Sent(protocol::MsgKilled)} : std::vector<SentCommand>{});
        if (!c.dies) continue;
        // Death starts a flash of its own, from size 1 and full alpha, and sets the countdown of
        // 1000 ms to the respawn.
        EXPECT_TRUE(player.dying());
        EXPECT_EQ(player.teleportRectW(), 1);
        EXPECT_EQ(player.teleportRectH(), 1);
        EXPECT_EQ(player.teleportAlpha(), 255);
        EXPECT_EQ(player.respawnTime(), 1000);
    }
}

TEST(PlayerDamage, OpponentsCopyReportsTheDamageAndNeverDiesHere) {
    // The copy's health is only a tally: it may fall below zero, and it is held at the ends of the
    // integer range, where 10 taken from the smallest value plus 5 would otherwise wrap round.
    const struct {
        const char* name;
        std::int64_t health, amount, healthAfter;
    } cases[] = {
        {"a word's damage", 100, 14, 86},
        {"below zero", 5, 19, -14},
        {"saturates at the bottom", Int64Min + 5, 10, Int64Min},
        {"saturates at the top", Int64Max - 5, -10, Int64Max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        Player copy(false, Start);
        client::Scene::SetHealth(copy, c.health);
        bool died = false;
        copy.OnPlayerDie = [&] { died = true; };
        copy.TakeDamage(c.amount, recorder.link);
        EXPECT_EQ(copy.health(), c.healthAfter);
        EXPECT_TRUE(copy.IsAlive());
        EXPECT_FALSE(copy.dying());
        EXPECT_FALSE(died);
        // The message carries the amount as given, even where the copy's own health was cut off at
        // the limit.
        EXPECT_EQ(recorder.sent, std::vector{Sent(protocol::MsgDamage, MessagePlayerDamage{c.amount})});
    }
}

TEST(PlayerDamage, WithoutALinkTheSendIsDropped) {
    Player player = LocalAt(Start);
    // With no link and no OnPlayerDie set, the death must still go through in full, and the
    // respawn with it, here in a single update of 1000 ms.
    player.TakeDamage(100, nullptr);
    EXPECT_FALSE(player.IsAlive());
    player.Update(1000);
    EXPECT_TRUE(player.IsAlive());
}

// Reporting the respawn is the match's (client_match_events_test).
TEST(PlayerRespawn, LocalPlayerComesBackAtItsStartAfter1000Ms) {
    Recorder atDeath;
    Player player = LocalAt(Start);
    ASSERT_TRUE(player.StartTeleport(Right.X, Right.Y));
    // Lets the teleport finish, so that the player dies away from its start and coming back there
    // can be told from staying put.
    Trace(player, 1300);
    ASSERT_EQ(player.Position(), Right);
    player.TakeDamage(100, atDeath.link);
    // Drops the message of the death itself, so that the check at the end sees only what the
    // respawn might send.
    atDeath.sent.clear();

    int frames = 0;
    int respawns = 0;
    while (!player.IsAlive() && frames < 100) {
        respawns += Frame(player, 16) ? 1 : 0;
        ++frames;
        if (!player.IsAlive()) {
            ASSERT_FALSE(player.drawTexture()) << "a death flash hides the sprite, frame " << frames;
        }
    }
    // 62 frames make 992 ms, just short of 1000; the 63rd makes 1008.
    EXPECT_EQ(frames, 63) << "1000 ms of 16 ms frames end in the 63rd";
    EXPECT_EQ(player.Position(), Start);
    EXPECT_EQ(player.health(), 100);
    EXPECT_TRUE(player.drawTexture());
    EXPECT_TRUE(atDeath.sent.empty()) << "the player sends no respawn itself";

    // Another 1000 ms would set off a second respawn if the countdown were still running.
    respawns += Frame(player, 1000) ? 1 : 0;
    EXPECT_EQ(respawns, 1) << "one death, one respawn";
}

TEST(PlayerRespawn, OpponentsCopyStaysDeadWithItsFlashSpent) {
    Player copy(false, Start);
    copy.Die();
    const std::vector<Shown> trace = Trace(copy, 5000);
    // A square never drawn before grows at once, the sprite still shown.
    EXPECT_TRUE(trace[125].Drawn);
    EXPECT_EQ(trace[125].Width, 64);
    // Index 126 is frame 127, the first fading step, and fading is what hides the sprite.
    EXPECT_FALSE(trace[126].Drawn);
    EXPECT_EQ(trace[635].Alpha, 0);
    EXPECT_FALSE(copy.IsAlive());
    EXPECT_FALSE(copy.drawTexture());
    // 5000 ms is five times the local player's respawn time, so a copy that came back by itself,
    // or a flash that started over, would be seen here.
    EXPECT_EQ(copy.teleportAlpha(), 0) << "a spent death flash stays spent";
    EXPECT_EQ(copy.Position(), Start);
}

TEST(PlayerRespawn, DeathDuringATeleportStillJumpsAndJumpsAgainAfterTheRespawn) {
    Recorder recorder;
    Player player = LocalAt(Start);
    ASSERT_TRUE(player.StartTeleport(Right.X, Right.Y));
    // At 200 ms the first flash has grown and is fading, so the last placed square is 64 wide and
    // the death flash will begin with a fading step.
    Trace(player, 200);
    player.TakeDamage(100, recorder.link);
    EXPECT_TRUE(player.teleporting()) << "a death does not end the teleport";
    // The death flash and the teleport share one square and one alpha, so dying restarts the flash
    // that the pending jump is waiting for.
    EXPECT_EQ(player.teleportRectW(), 1);
    EXPECT_EQ(player.teleportAlpha(), 255);

    // The death flash: one fading step, 126 ms of growth, then fading.
    const std::vector<Shown> trace = Trace(player, 1300);
    EXPECT_EQ(trace[635].At, Start);
    EXPECT_EQ(trace[636].At, Right) << "the jump happens while dead";
    EXPECT_TRUE(trace[800].Drawn) << "drawn once the square after the jump fades";
    // The respawn moves the player back but leaves the teleport running, so its position differs
    // from the target again. That is why the next fading frame hides it and the end of the flash
    // makes it jump once more.
    EXPECT_EQ(trace[999].At, Start) << "respawned at the start after 1000 ms";
    EXPECT_FALSE(trace[1000].Drawn) << "hidden again: the square fades before the next jump";
    EXPECT_EQ(trace[1273].At, Right) << "the spent flash moves it to the target again";
    EXPECT_TRUE(player.IsAlive());
    // Neither of the two jumps nor the respawn sends anything from the player itself.
    EXPECT_EQ(recorder.sent, std::vector{Sent(protocol::MsgKilled)});
}

TEST(PlayerRespawn, DeathAfterTheJumpIsDrawnFromTheDeathFlashsFading) {
    Player player = LocalAt(Start);
    ASSERT_TRUE(player.StartTeleport(Right.X, Right.Y));
    Trace(player, 700);  // jumped at 637, the second square is growing
    ASSERT_EQ(player.Position(), Right);
    // The square last placed is about 32 pixels wide, still growing, so unlike after a full square
    // no fading step comes first.
    player.TakeDamage(100, nullptr);
    // Ends 10 ms before the respawn, which would move the player away from the target and change
    // when it is drawn.
    const std::vector<Shown> trace = Trace(player, 990);
    EXPECT_FALSE(trace[0].Drawn);
    EXPECT_EQ(trace[0].Width, 1) << "a growing square keeps growing";
    EXPECT_FALSE(trace[125].Drawn);
    // Growth leaves the sprite as it was, here hidden since the first flash. The first fading step
    // shows it, as the player already stands on its target.
    EXPECT_TRUE(trace[126].Drawn);
    for (std::size_t i = 126; i < trace.size(); ++i) ASSERT_TRUE(trace[i].Drawn) << "hidden at " << i + 1;
    EXPECT_FALSE(player.IsAlive());
}

TEST(PlayerDrawing, HealthBarWidth) {
    // The bar is 62 pixels at full health and its fraction is cut toward zero: 99 gives 61.38, so
    // 61, and 1 gives 0.62, so 0. Negative health gives a negative width, held at -(1 << 30) so
    // that the smallest integer does not overflow.
    const struct {
        std::int64_t health;
        std::int32_t width;
    } cases[] = {
        {100, 62}, {99, 61}, {51, 31}, {50, 31}, {2, 1}, {1, 0}, {0, 0}, {-50, -31}, {Int64Min, -(1 << 30)},
    };
    for (const auto& c : cases) {
        Player player(false, Start);
        client::Scene::SetHealth(player, c.health);
        EXPECT_EQ(player.HealthBarWidth(), c.width) << "health " << c.health;
    }
}

TEST(PlayerDrawing, ScreenPosition) {
    // Both kinds of player follow one formula, position minus camera offset minus 32: for the
    // first row 1184 - 0 - 32 = 1152 and 672 - 24 - 32 = 616. Huge coordinates are cut to 1 << 30
    // before the 32 is taken off, which leaves room for the subtraction in 32 bits.
    const struct {
        const char* name;
        bool me;
        Position at;
        Camera camera;
        client::ScreenPoint expected;
    } cases[] = {
        {"opponent centred on its position", false, {1184, 672}, {0, 24, 1280, 720}, {1152, 616}},
        {"opponent off the view", false, {96, 32}, {0, 560, 1280, 720}, {64, -560}},
        {"local at the top of the map", true, {96, 200}, {0, 0, 1280, 720}, {64, 168}},
        {"local at the bottom of the map", true, {96, 1000}, {0, 560, 1280, 720}, {64, 408}},
        {"local just below the top, on its own row", true, {96, 400}, {0, 1, 1280, 720}, {64, 367}},
        {"local just above the bottom, on its own row", true, {96, 900}, {0, 559, 1280, 720}, {64, 309}},
        {"local mid-map where an opponent on its spot stands", true, {608, 608}, {0, 280, 1280, 720}, {576, 296}},
        {"opponent on that spot", false, {608, 608}, {0, 280, 1280, 720}, {576, 296}},
        {"fractions cut toward zero", false, {96.9F, 32.9F}, {0, 0, 1280, 720}, {64, 0}},
        {"NaN counts as 0", false, {NaN, NaN}, {0, 0, 1280, 720}, {-32, -32}},
        {"huge values saturate", false, {1e30F, -1e30F}, {0, 0, 1280, 720}, {(1 << 30) - 32, -(1 << 30) - 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(c.me, c.at);
        EXPECT_EQ(player.ScreenPosition(c.camera), c.expected);
    }
}

TEST(PlayerDrawing, FlashSquareCentredByItsPreviousSize) {
    Player player(false, Start);
    ASSERT_TRUE(player.StartTeleport(Right.X, Right.Y));
    // The fraction shows that the placed square is cut to whole pixels, 20.7 to 20.
    client::Scene::SetFlashSize(player, 20.7F);
    player.updateTeleportRect(View);
    // Screen position (64, 296); the previous square was 0 wide.
    EXPECT_EQ(player.teleportRect(), (client::Rect{96, 328, 20, 20}));
    // The previous square is now 20 wide, so half of it comes off the sprite's centre: 64 + 32 -
    // 10 = 86 and 296 + 32 - 10 = 318. The centring thus lags one placement behind the size.
    player.updateTeleportRect(View);
    EXPECT_EQ(player.teleportRect(), (client::Rect{86, 318, 20, 20}));
}

}  // namespace
