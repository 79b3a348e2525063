// Insert mode: the target, its queue of words, typing them and the damage
// each completed word deals, and every way the target is lost.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "client/core/match/random.hpp"
#include "support/client_match.hpp"

namespace {

using client::KeyPress;
using protocol::MessagePlayerDamage;
using testing::ElementsAre;
using testing_support::ClientMatch;
using testing_support::DefaultStart;
using testing_support::MatchCodeText;
using testing_support::MatchWords;
using testing_support::SentCommand;
using testing_support::WordsInOrder;

// The five words a fresh target shows when the list is drawn in order. Tests below type "cat"
// first because it stands at the front, so reordering this list breaks their key sequences.
const std::vector<std::string> Queue{"cat", "dog", "emu", "fox", "gnu"};

// A match with the opponent targeted in insert mode and a known queue.
struct Attacking : ClientMatch {
    // WordsInOrder replaces chance with a known order. The check on the queue makes a change to
    // the shared word list show up here first, before the assertions of the single tests.
    Attacking() : ClientMatch(DefaultStart(), MatchCodeText, WordsInOrder(MatchWords)) {
        Attack();
        EXPECT_EQ(Core().Attack().CurrentTargetWords(), Queue);
    }
    // Sends the keys one by one through Press, so they mean whatever the current mode makes of
    // them; after Escape the same letters would be commands, not text.
    void Type(const std::vector<KeyPress>& keys) {
        for (const KeyPress& key : keys) Press(key.sym, key.mod);
    }
    // The amounts of the MsgDamage commands sent so far.
    std::vector<std::int64_t> Damage() const {
        std::vector<std::int64_t> amounts;
        // One completed word leaves one MsgDamage in `sent`, so the size of the result also serves
        // as the count of completed words.
        for (const SentCommand& command : sent) {
            if (command.Code == protocol::MsgDamage) {
                amounts.push_back(std::get<MessagePlayerDamage>(*command.Record).Amount);
            }
        }
        return amounts;
    }
};

TEST(InsertModeTyping, LettersBackspaceAndEverythingElse) {
    // `typed` is the text left after the last key, and `wordsCompleted` the number of damage
    // commands. For c, a, x, Backspace, t the text runs "c", "ca", "cax", "ca", "cat"; the last
    // equals the front word, so it fires and the text ends empty.
    const struct {
        const char* name;
        std::vector<KeyPress> keys;
        std::string typed;
        std::size_t wordsCompleted;
    } cases[] = {
        {"letters append", {{SDLK_c}, {SDLK_a}}, "ca", 0},
        {"Shift and Caps Lock still give lowercase", {{SDLK_c, KMOD_LSHIFT}, {SDLK_a, KMOD_CAPS}}, "ca", 0},
        {"digits, space, punctuation and function keys change nothing",
         {{SDLK_c}, {SDLK_1}, {SDLK_SPACE}, {SDLK_PERIOD}, {SDLK_MINUS}, {SDLK_F12}, {SDLK_n}, {SDLK_RETURN}},
         "cn", 0},
        {"Backspace removes the last letter", {{SDLK_c}, {SDLK_a}, {SDLK_BACKSPACE}}, "c", 0},
        {"Backspace with nothing typed", {{SDLK_BACKSPACE}}, "", 0},
        {"a wrong letter stays", {{SDLK_c}, {SDLK_a}, {SDLK_x}}, "cax", 0},
        {"the word fires once the wrong letter is gone",
         {{SDLK_c}, {SDLK_a}, {SDLK_x}, {SDLK_BACKSPACE}, {SDLK_t}}, "", 1},
        {"the word fires at its last letter", {{SDLK_c}, {SDLK_a}, {SDLK_t}, {SDLK_s}}, "s", 1},
        {"two words in a row", {{SDLK_c}, {SDLK_a}, {SDLK_t}, {SDLK_d}, {SDLK_o}, {SDLK_g}}, "", 2},
        {"the second word does not fire first", {{SDLK_d}, {SDLK_o}, {SDLK_g}}, "dog", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh match for each case, since typed text and sent commands would otherwise carry
        // over into the next one.
        Attacking match;
        match.Type(c.keys);
        EXPECT_EQ(match.Core().Attack().CurrentWord(), c.typed);
        EXPECT_EQ(match.Damage().size(), c.wordsCompleted);
        EXPECT_EQ(match.Core().Mode(), client::GameModeInsert);
    }
}

TEST(InsertModeTyping, CompletedWordDamagesTheTargetAndMovesTheQueueOn) {
    Attacking match;
    match.Type({{SDLK_c}, {SDLK_a}, {SDLK_t}});
    // The count covers every command, not just damage, so it also shows that the single letters
    // send nothing. It has to stop the test on failure because the next line reads the first
    // amount.
    ASSERT_EQ(match.sent.size(), 1u);
    const std::int64_t amount = match.Damage().at(0);
    EXPECT_GE(amount, 10);
    EXPECT_LE(amount, 19);
    // No reply has been received at this point: the local copy of the opponent loses the health as
    // soon as the word is complete.
    EXPECT_EQ(match.Opponent().health(), 100 - amount);
    EXPECT_TRUE(match.Opponent().IsAlive()) << "the opponent's client decides its death";
    EXPECT_EQ(match.Core().Attack().CurrentWord(), "");
    const auto& words = match.Core().Attack().CurrentTargetWords();
    // Guards the iterator arithmetic below, which needs at least four words.
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(std::vector(words.begin(), words.begin() + 4), (std::vector<std::string>{"dog", "emu", "fox", "gnu"}));
    // The finished word leaves the front, the other four move up and a new draw fills the fifth
    // place. For that draw the test asks only that it comes from the known words.
    EXPECT_THAT(Queue, testing::Contains(words.back()));
    EXPECT_EQ(match.Core().Attack().CurrentTarget(), &match.Opponent());
}

TEST(InsertModeTyping, TextsAreFlaggedForRenderingOnlyWhenTheyChange) {
    Attacking match;
    // Held by reference so that the two lambdas read the present revision at each call, while
    // `typed` and `queue` keep copies to compare with.
    const client::TypingAttack& attack = match.Core().Attack();
    const auto typedRevision = [&] { return attack.CurrentWordRevision(); };
    const auto queueRevision = [&] { return attack.CurrentTargetWordsRevision(); };
    std::uint64_t typed = typedRevision();
    std::uint64_t queue = queueRevision();
    // Backspace on an empty text, a digit and a space leave the text as it was, so neither
    // revision may move.
    match.Type({{SDLK_BACKSPACE}, {SDLK_5}, {SDLK_SPACE}});
    EXPECT_EQ(typedRevision(), typed);
    EXPECT_EQ(queueRevision(), queue);
    match.Type({{SDLK_c}});
    EXPECT_NE(typedRevision(), typed);
    EXPECT_EQ(queueRevision(), queue);
    typed = typedRevision();
    // These letters complete "cat", which empties the text and shifts the queue, so both revisions
    // must differ from their saved values.
    match.Type({{SDLK_a}, {SDLK_t}});
    EXPECT_NE(typedRevision(), typed);
    EXPECT_NE(queueRevision(), queue);
}

TEST(InsertModeTyping, WordsThatCannotBeCompleted) {
    // The empty string at the end of each list is the piece after the last line feed, which is
    // never drawn. That leaves the first entry as the only candidate, so the whole queue consists
    // of it.
    const struct {
        const char* name;
        std::vector<std::string> words;
    } cases[] = {
        {"carriage return from CR LF line ends", {"cat\r", ""}},
        {"upper case", {"Cat", ""}},
        {"empty line", {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match(DefaultStart(), MatchCodeText, std::make_shared<client::WordList>(c.words));
        match.Attack();
        EXPECT_THAT(match.Core().Attack().CurrentTargetWords(), testing::Each(c.words.front()));
        // The comparison is exact and typing yields only lowercase letters: "cat" equals neither
        // "cat\r" nor "Cat", and an empty word cannot match once a letter is there.
        for (const SDL_Keycode key : {SDLK_c, SDLK_a, SDLK_t}) match.Press(key);
        EXPECT_TRUE(match.sent.empty());
        EXPECT_EQ(match.Core().Attack().CurrentWord(), "cat");
    }
}

TEST(InsertModeTyping, WithoutATargetTheTextGrowsAndNothingFires) {
    ClientMatch match;
    // Enters insert mode directly, without choosing a target first, so the queue stays empty.
    match.Press(SDLK_i);
    for (const SDL_Keycode key : {SDLK_c, SDLK_a, SDLK_t}) match.Press(key);
    EXPECT_EQ(match.Core().Attack().CurrentWord(), "cat");
    EXPECT_TRUE(match.Core().Attack().CurrentTargetWords().empty());
    EXPECT_TRUE(match.sent.empty());
}

TEST(InsertModeTyping, DeadLocalPlayerStillAttacks) {
    ClientMatch match;
    match.Press(SDLK_F12);
    // Clears what was sent up to here, so that the count of one further down covers the typed word
    // alone.
    match.TakeSent();
    match.Attack();
    // A copy, because the queue moves on when the last letter completes the word.
    const std::string first = match.Core().Attack().CurrentTargetWords().front();
    // SDL key codes of lowercase letters equal their character codes, which makes the cast enough.
    for (const char letter : first) match.Press(static_cast<SDL_Keycode>(letter));
    EXPECT_FALSE(match.Me().IsAlive());
    ASSERT_EQ(match.sent.size(), 1u);
    EXPECT_EQ(match.sent[0].Code, protocol::MsgDamage);
}

TEST(InsertModeTarget, EscapeKeepsTextAndTarget) {
    Attacking match;
    match.Type({{SDLK_c}, {SDLK_a}});
    match.Press(SDLK_ESCAPE);
    EXPECT_EQ(match.Core().Mode(), client::GameModeNormal);
    EXPECT_EQ(match.session.State(), client::GameStatePlaying);
    // Going back with i resumes the attack: "ca" is still there, so a single t completes "cat" and
    // deals damage once.
    match.Press(SDLK_i);
    EXPECT_EQ(match.Core().Attack().CurrentWord(), "ca");
    EXPECT_EQ(match.Core().Attack().CurrentTargetWords(), Queue);
    match.Press(SDLK_t);
    EXPECT_EQ(match.Damage().size(), 1u);
}

TEST(InsertModeTarget, TargetingAgainKeepsTheWordsAndEmptiesTheText) {
    Attacking match;
    match.Type({{SDLK_c}, {SDLK_a}});
    match.Press(SDLK_ESCAPE);
    // Unlike i, choosing the same opponent again with n discards the typed letters, though the
    // queue stays.
    match.Press(SDLK_n);
    EXPECT_EQ(match.Core().Attack().CurrentTargetWords(), Queue);
    EXPECT_EQ(match.Core().Attack().CurrentWord(), "");
    EXPECT_EQ(match.Core().Attack().CurrentTarget(), &match.Opponent());
}

TEST(InsertModeTarget, LostWheneverEitherPlayerMovesOrDies) {
    // Each function starts in insert mode with "ca" typed and must end with the target gone. It
    // also has to leave a position from which the loop can target the opponent again.
    const struct {
        const char* name;
        std::function<void(ClientMatch&)> lose;
    } cases[] = {
        {"opponent steps", [](ClientMatch& m) { m.Receive(protocol::MsgMoveLeft); }},
        {"opponent's step cannot start", [](ClientMatch& m) {
             // The cooldown keeps the step from starting; the move message alone is enough to lose
             // the target.
             client::Scene::SetCooldown(m.Opponent(), 100);
             m.Receive(protocol::MsgMoveUp);
         }},
        {"opponent teleports", [](ClientMatch& m) {
             m.Receive(protocol::MsgTeleport, protocol::MessagePlayerTeleport{32, 32});
         }},
        {"opponent dies", [](ClientMatch& m) { m.Receive(protocol::MsgKilled); }},
        {"own death", [](ClientMatch& m) { m.Receive(protocol::MsgDamage, MessagePlayerDamage{100}); }},
        {"own step", [](ClientMatch& m) {
             // In insert mode j would be added to the text, so the cases that move the own player
             // leave that mode first.
             m.Press(SDLK_ESCAPE);
             m.Press(SDLK_j);
         }},
        {"own motion", [](ClientMatch& m) {
             m.Press(SDLK_ESCAPE);
             m.Press(SDLK_0);
         }},
        {"own motion that cannot start", [](ClientMatch& m) {
             m.Press(SDLK_ESCAPE);
             client::Scene::SetAlive(m.Me(), false);
             m.Press(SDLK_DOLLAR);
             // The loop revives only the opponent, so this case restores its own player.
             client::Scene::SetAlive(m.Me(), true);
         }},
        {"targeting an opponent out of view", [](ClientMatch& m) {
             m.Press(SDLK_ESCAPE);
             // Moves the opponent 1200 - 672 = 528 down, out of view, so n finds nobody and the
             // old target is dropped. The last line puts it back for the new attack in the loop.
             client::Scene::StandAt(m.Opponent(), {1184, 1200});
             m.Press(SDLK_n);
             client::Scene::StandAt(m.Opponent(), {1184, 672});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attacking match;
        match.Type({{SDLK_c}, {SDLK_a}});
        const std::uint64_t queueRevision = match.Core().Attack().CurrentTargetWordsRevision();
        c.lose(match);
        EXPECT_EQ(match.Core().Attack().CurrentTarget(), nullptr);
        EXPECT_EQ(match.Core().Mode(), client::GameModeNormal);
        EXPECT_EQ(match.Core().Attack().CurrentWord(), "");
        EXPECT_TRUE(match.Core().Attack().CurrentTargetWords().empty());
        EXPECT_NE(match.Core().Attack().CurrentTargetWordsRevision(), queueRevision) << "the queue is drawn again";

        // Needed after the case in which the opponent dies; for the others it changes nothing.
        client::Scene::SetAlive(match.Opponent(), true);
        match.Attack();
        EXPECT_EQ(match.Core().Attack().CurrentWord(), "") << "a new target starts with nothing typed";
        EXPECT_EQ(match.Core().Attack().CurrentTargetWords().size(), 5u);
    }
}

TEST(InsertModeWords, DamageIsTenToNineteen) {
    client::RandomSource random(7);
    client::TypingAttack attack(std::make_shared<client::WordList>(), random);
    std::set<std::int64_t> amounts;
    // With ten possible amounts, 2000 draws give about 200 of each, so a missing value means a
    // wrong range. The fixed seed keeps the outcome the same on every run.
    for (int i = 0; i < 2000; ++i) amounts.insert(attack.randomDamageAmount());
    EXPECT_THAT(amounts, ElementsAre(10, 11, 12, 13, 14, 15, 16, 17, 18, 19));
}

// The session's seed decides every draw of its matches: a replay, or a test,
// that gives the same seed sees the same words and the same damage.
TEST(InsertModeWords, MatchesSeededAlikeDrawTheSameWordsAndDamage) {
    struct Draws {
        std::vector<std::string> queued;
        std::vector<std::int64_t> damage;
        bool operator==(const Draws&) const = default;
    };
    const auto play = [](const std::uint64_t seed) {
        ClientMatch match(DefaultStart(), MatchCodeText, std::make_shared<client::WordList>(MatchWords), seed);
        match.Attack();
        Draws draws;
        // Six words, one more than the queue holds, so the run includes a word drawn as a refill
        // after the first completion. Five words deal at most 5 * 19 = 95, so the opponent still
        // has health when the sixth is typed.
        for (int word = 0; word < 6; ++word) {
            const std::string next = match.Core().Attack().CurrentTargetWords().front();
            draws.queued.push_back(next);
            for (const char letter : next) match.Press(client::Typed(letter).Key.sym);
        }
        for (const SentCommand& command : match.sent) {
            if (command.Code == protocol::MsgDamage) draws.damage.push_back(std::get<MessagePlayerDamage>(*command.Record).Amount);
        }
        // Makes sure every word fired; two runs that both failed to attack would otherwise compare
        // equal on empty damage.
        EXPECT_EQ(draws.damage.size(), 6u);
        return draws;
    };
    EXPECT_TRUE(play(7) == play(7)) << "the same seed, the same words and damage";
    EXPECT_FALSE(play(7) == play(8)) << "another seed, other draws";
}

TEST(InsertModeWords, ThePieceAfterTheLastLineFeedIsNeverDrawn) {
    client::RandomSource random(7);
    // `pieces` is a file's text split at its line feeds: "cat\ndog\n" gives "cat", "dog" and "",
    // while "cat\ndog" gives only "cat" and "dog". The last piece is left out either way, so the
    // second case can draw just "cat".
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::set<std::string> drawn;
    } cases[] = {
        {"every line ends with a line feed", {"cat", "dog", ""}, {"cat", "dog"}},
        {"the last line has no line feed", {"cat", "dog"}, {"cat"}},
        {"empty lines are drawn", {"cat", "", "dog", ""}, {"cat", "", "dog"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client::WordList words(c.pieces);
        std::set<std::string> drawn;
        for (int i = 0; i < 500; ++i) drawn.insert(words.randomTargetWord(random));
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(words.Lines(), c.pieces) << "the list is kept unchanged";
    }
}

// Runs the test inside a fresh directory holding data/words.txt, or no
// data/ at all when `words` is null.
class WordsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running at the same time out of each
        // other's directories.
        const std::string name = std::string("vellastrine_words_") + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Saved before the change of directory, since the word list is looked up by a relative
        // path and TearDown has to return here.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // Leaves the directory before deleting it, so the process is not left in one that no
        // longer exists.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    static void Write(const std::string& content) {
        std::filesystem::create_directories("data");
        // Binary mode keeps "\r\n" and "\n" exactly as given. The temporary stream closes at the
        // end of the statement, so the content is in the file before a test reads it.
        std::ofstream(std::string(client::WordsPath), std::ios::binary) << content;
    }

    std::filesystem::path dir;
    std::filesystem::path previous;
    client::RandomSource random;
};

TEST_F(WordsFile, LoadedAtTheFirstNeedAndKept) {
    Write("cat\ndog\r\n\n");
    client::WordList words;
    EXPECT_TRUE(words.Lines().empty());
    // The drawn word does not matter; the call is there to trigger the load. Three line feeds in
    // the file give four pieces, with the carriage return kept in "dog\r".
    words.randomTargetWord(random);
    EXPECT_THAT(words.Lines(), ElementsAre("cat", "dog\r", "", ""));
    Write("emu\n");
    words.randomTargetWord(random);
    EXPECT_EQ(words.Lines().front(), "cat") << "read once per run";
}

TEST_F(WordsFile, WithoutALineFeedTheClientEndsWithAFatalLine) {
    for (const std::string content : {"cat", ""}) {
        SCOPED_TRACE(content);
        Write(content);
        // The statement runs in a child process, so its exit with code 1 does not end the test
        // run, and the message is matched against its error output. Without a line feed the text
        // is a single piece, the one never drawn, which leaves no word to choose.
        EXPECT_EXIT(client::WordList().randomTargetWord(random), ::testing::ExitedWithCode(1),
                    std::string(client::NoLineFeedInWords));
    }
}

TEST_F(WordsFile, MissingFileEndsTheClientWithAFatalLine) {
    // Nothing was written here, so data/ does not exist, and the fatal line has to name the path
    // that could not be read.
    EXPECT_EXIT(client::WordList().randomTargetWord(random), ::testing::ExitedWithCode(1), "data/words.txt");
}

}  // namespace
