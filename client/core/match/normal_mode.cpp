/*
 * Turns keys and typed text into commands that name a move and where it leads; StartMove then
 * applies them to a player. A keystroke passes through twice, first as a key down in Read, then as
 * text in ReadText, which handles the finds, their repeats and the paragraph motions. Both share
 * the count, the pending g and the pending find, so the key down must come before its text. A
 * motion ends in motion or nothingFound, which clear the count and g. The rest converts between
 * characters, keystrokes and readable key names.
 */
#include "client/core/match/normal_mode.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

#include "rules/steps.hpp"

namespace client {
namespace {

// A step key: its motion, its keys and its latch; how far it goes and the
// code that announces it come from the rules' table of steps.
constexpr StepKey KeyFor(const Motion which, const SDL_Keycode letter, const SDL_Keycode arrow,
                         const rules::Direction direction, bool PlayerDirection::*const latch) {
    const rules::Step& step = rules::StepToward(direction);
    return StepKey{which, letter, arrow, step.By.X, step.By.Y, step.Code, latch};
}

constexpr std::array<StepKey, 4> StepKeys{{
    KeyFor(Motion::Left, SDLK_h, SDLK_LEFT, rules::Direction::Left, &PlayerDirection::Left),
    KeyFor(Motion::Down, SDLK_j, SDLK_DOWN, rules::Direction::Down, &PlayerDirection::Down),
    KeyFor(Motion::Up, SDLK_k, SDLK_UP, rules::Direction::Up, &PlayerDirection::Up),
    KeyFor(Motion::Right, SDLK_l, SDLK_RIGHT, rules::Direction::Right, &PlayerDirection::Right),
}};

// The count as a line number, or nothing when it is out of range.
std::optional<std::int64_t> CountedLine(const std::string& count) {
    std::int64_t line = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), line);
    // Digits too many for the number set the error, and a parse that stops early leaves `end`
    // short of the last digit; both give nothing, like a line past the last row.
    if (error != std::errc() || end != count.data() + count.size() || line < 1 || line > TextRows) return std::nullopt;
    return line;
}

// How many times a motion that repeats goes: once without a count; a count
// too long for a number is as many times as can be.
std::int64_t Repeats(const std::string& count) {
    if (count.empty()) return 1;
    std::int64_t times = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), times);
    // On overflow from_chars leaves `times` at 0, so without this line a huge count would repeat
    // no times at all.
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::int64_t>::max();
    return times;
}

int FindDirection(const Motion find) {
    // The sign is multiplied into columns by find: 1 looks to the right, -1 to the left.
    return find == Motion::FindForward || find == Motion::TillForward ? 1 : -1;
}

bool Till(const Motion find) {
    return find == Motion::TillForward || find == Motion::TillBackward;
}

Motion Reversed(const Motion find) {
    switch (find) {
    case Motion::FindForward: return Motion::FindBackward;
    case Motion::FindBackward: return Motion::FindForward;
    case Motion::TillForward: return Motion::TillBackward;
    case Motion::TillBackward: return Motion::TillForward;
    default: return Motion::None;
    }
}

// A step neither uses nor clears the count: 3 and then j goes one step and leaves the 3 for the
// next motion.
NormalCommand StepFrom(const StepKey& step, const Position& at) {
    return NormalCommand{NormalCommand::Step, step.Which, Position{at.X + step.Dx, at.Y + step.Dy}, step.Command,
                         step.Latch};
}

}  // namespace

NormalCommand NormalMode::Read(const KeyPress& key, const Position& at, const Camera& view, const TheCode& code) {
    // Escape is tested before the pending find, or it could never cancel one.
    if (key.sym == SDLK_ESCAPE) {
        cancelPending();
        return {};
    }
    // The character a find waits for comes through ReadText. Without this return, the w of `fw`
    // would also run as a word motion.
    if (FindPending()) return {};
    // Navigation goes first because h and l have two meanings: with Shift they are view motions,
    // and without it they come back as None and fall through to the step keys.
    if (const NormalCommand command = handleNavigationCommands(key, at, view, code); command.What != NormalCommand::None) {
        return command;
    }
    if (const StepKey* step = StepKeyOf(key)) return StepFrom(*step, at);
    return {};
}

void NormalMode::cancelPending() {
    // Only the waiting find is dropped. The last completed one stays, so ; and , still work after
    // Escape.
    pendingFind = Motion::None;
    gKeyPressed = false;
    nKeyPressed.clear();
}

NormalCommand NormalMode::handleNavigationCommands(const KeyPress& key, const Position& at, const Camera& view,
                                                   const TheCode& code) {
    const float x = at.X;
    const float y = at.Y;
    const bool shifted = ShiftHeld(key);

    switch (key.sym) {
    case SDLK_0:
        // Zero is a digit only after another digit, so 1 then 0 counts ten, while 0 alone goes to
        // the line start. A count therefore never begins with 0.
        if (!nKeyPressed.empty()) return appendDigit('0');
        return motion(Motion::LineStart, {FirstColumnX, y});
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
    case SDLK_5:
    case SDLK_6:
    case SDLK_7:
    case SDLK_8:
    // SDL's codes for the digit keys are their ASCII characters, so the cast gives the digit
    // itself.
    case SDLK_9: return appendDigit(static_cast<char>(key.sym));
    case SDLK_4:
        // Typed('$') produces 4 with left Shift, which this test must keep accepting as the line
        // end. KeyText tests the same modifiers to print it as $.
        if ((key.mod & (KMOD_LSHIFT | KMOD_RALT)) == 0) return appendDigit('4');
        return motion(Motion::LineEnd, {LastColumnX, y});
    case SDLK_DOLLAR: return motion(Motion::LineEnd, {LastColumnX, y});
    case SDLK_g:
        if (!shifted) {
            if (!gKeyPressed) {
                gKeyPressed = true;
                // The first g drops the count, so 5gg goes to the first line just as gg does.
                nKeyPressed.clear();
                return NormalCommand{.What = NormalCommand::Pending};
            }
            return motion(Motion::FirstLine, {x, FirstRowY});
        }
        if (nKeyPressed.empty()) return motion(Motion::LastLine, {x, LastRowY});
        if (const auto line = CountedLine(nKeyPressed)) {
            return motion(Motion::Line, {x, static_cast<float>(*line * CellSize - CellSize / 2)});
        }
        return {};
    case SDLK_h:
        if (!shifted) return {};
        return motion(Motion::ViewTop, {x, static_cast<float>(findYPosInCode(view.Y) + CellSize / 2)});
    case SDLK_m:
        if (!shifted) return {};
        return motion(Motion::ViewMiddle, {x, static_cast<float>(findYPosInCode(view.Y + view.H / 2) - CellSize / 2)});
    case SDLK_l:
        if (!shifted) return {};
        return motion(Motion::ViewBottom, {x, static_cast<float>(findYPosInCode(view.Y + view.H) - CellSize / 2)});
    // These three do not read the count: 3w goes one word on, and motion then drops the 3.
    case SDLK_w: return motion(Motion::NextWord, {code.NextWordAtBeginningMapPosition(x, y), y});
    case SDLK_b: return motion(Motion::PreviousWord, {code.PreviousWordAtBeginningMapPosition(x, y), y});
    case SDLK_e: return motion(Motion::WordEnd, {code.NextWordAtEndMapPosition(x, y), y});
    default: return {};
    }
}

NormalCommand NormalMode::ReadText(const std::string_view text, const Position& at, const TheCode& code) {
    if (FindPending()) {
        // The find stops waiting before its character is looked at, so a failed search or a longer
        // text also ends it and the next text is read afresh.
        const Motion which = std::exchange(pendingFind, Motion::None);
        // A character of more than one byte lies on no row of the code.
        if (text.size() != 1) return nothingFound();
        // Remembered before the search runs, so ; can repeat a find that found nothing here, for
        // instance from another line.
        lastFind = which;
        lastFindCharacter = text.front();
        return find(which, which, text.front(), at, code);
    }
    if (text.size() != 1) return {};
    switch (text.front()) {
    case 'f': return startFind(Motion::FindForward);
    case 'F': return startFind(Motion::FindBackward);
    case 't': return startFind(Motion::TillForward);
    case 'T': return startFind(Motion::TillBackward);
    case ';':
        if (lastFind == Motion::None) return nothingFound();
        return find(Motion::RepeatFind, lastFind, lastFindCharacter, at, code);
    case ',':
        if (lastFind == Motion::None) return nothingFound();
        // The reversed find is not stored: after fx, each , looks to the left, and a later ; looks
        // to the right again.
        return find(Motion::RepeatFindReverse, Reversed(lastFind), lastFindCharacter, at, code);
    case '{': return paragraph(Motion::PreviousParagraph, -1, at, code);
    case '}': return paragraph(Motion::NextParagraph, 1, at, code);
    default: return {};
    }
}

NormalCommand NormalMode::Type(const Keystroke& key, const Position& at, const Camera& view, const TheCode& code) {
    // Both readings must run, in this order. For w the key down gives the motion and the text
    // gives None, so `down` is returned; for f the key down gives None and the text gives Pending,
    // so `text` is.
    const NormalCommand down = Read(key.Key, at, view, code);
    if (key.Text == 0) return down;
    const NormalCommand text = ReadText(std::string_view(&key.Text, 1), at, code);
    return text.What != NormalCommand::None ? text : down;
}

// The count waits for the character, which the find then looks for that
// many times; a pending g is no part of a find.
NormalCommand NormalMode::startFind(const Motion which) {
    pendingFind = which;
    gKeyPressed = false;
    return NormalCommand{.What = NormalCommand::Pending};
}

// Repeated with ; or ,, a till does not stick in front of the character it
// stopped at: it looks from the column beyond.
NormalCommand NormalMode::find(const Motion which, const Motion search, const char c, const Position& at,
                               const TheCode& code) {
    const int direction = FindDirection(search);
    // A find typed directly passes the same motion twice; ; and , pass their own name for the
    // report and the stored find for the search.
    const bool repeated = which != search;
    // With x in column 5, tx stops in column 4, and ; then searches from column 5. For Tx the
    // signs turn: it stops in column 6 and repeats from column 5.
    const float from = repeated && Till(search) ? at.X + static_cast<float>(direction * ColumnWidth) : at.X;
    // The count is read here, before motion or nothingFound clears it.
    const auto found = code.FindMapPosition(from, at.Y, c, Repeats(nKeyPressed), direction);
    if (!found) return nothingFound();
    const float x = Till(search) ? *found - static_cast<float>(direction * ColumnWidth) : *found;
    return motion(which, {x, at.Y});
}

NormalCommand NormalMode::paragraph(const Motion which, const int direction, const Position& at, const TheCode& code) {
    const std::int64_t row = code.EmptyRow(at.Y, Repeats(nKeyPressed), direction);
    // Rows count from 0 here, unlike the lines of G, so half a cell is added to reach the middle:
    // row 2 lies two and a half cells down.
    return motion(which, {FirstColumnX, static_cast<float>(row * CellSize + CellSize / 2)});
}

NormalCommand NormalMode::appendDigit(const char digit) {
    // The digits are kept as text, so a count may grow to any length; CountedLine and Repeats deal
    // with one that fits no number.
    nKeyPressed.push_back(digit);
    gKeyPressed = false;
    return NormalCommand{.What = NormalCommand::Pending};
}

// Every motion clears the pending count and g, whether or not its teleport
// can start.
NormalCommand NormalMode::motion(const client::Motion which, const Position to) {
    gKeyPressed = false;
    nKeyPressed.clear();
    return {NormalCommand::Motion, which, to};
}

// A motion that finds nothing moves nowhere and sends nothing, yet clears
// the count and g as every motion does.
NormalCommand NormalMode::nothingFound() {
    gKeyPressed = false;
    nKeyPressed.clear();
    return {};
}

bool StartMove(Player& player, const NormalCommand& command) {
    if (command.What == NormalCommand::Motion) return player.StartTeleport(command.To.X, command.To.Y);
    // None and Pending move nothing. A false result can also mean that the player refused the
    // move, and Match::step then sends nothing.
    if (command.What != NormalCommand::Step) return false;
    return player.StartStep(command.Latch, command.To.X, command.To.Y);
}

bool PlayerDirection::*StepLatch(const KeyPress& key) {
    const StepKey* step = StepKeyOf(key);
    return step != nullptr ? step->Latch : nullptr;
}

// Only the key code is compared, not the modifiers, so a release finds its latch even if Shift
// went down or up in between. The pointer leads into a constant table and stays valid.
const StepKey* StepKeyOf(const KeyPress& key) {
    const auto step = std::ranges::find_if(StepKeys, [&](const StepKey& each) {
        return key.sym == each.Letter || key.sym == each.Arrow;
    });
    return step != StepKeys.end() ? &*step : nullptr;
}

// Gives null for every motion other than the four steps.
const StepKey* StepKeyOf(const Motion which) {
    const auto step = std::ranges::find(StepKeys, which, &StepKey::Which);
    return step != StepKeys.end() ? &*step : nullptr;
}

void ReleaseStep(Player& player, const KeyPress& key) {
    // A key that is no step key gives a null member pointer, and its release does nothing.
    if (bool PlayerDirection::*latch = StepLatch(key)) player.ReleaseStepKey(latch);
}

const std::vector<MotionKeys>& NormalModeMotions() {
    using A = MotionArgument;
    // Built on the first call and kept, so the returned reference stays valid. LastLine and Line
    // share the key G and differ only in the count before it. The rows that end in true are the
    // motions ReadText handles; Read handles the others.
    static const std::vector<MotionKeys> motions{
        {Motion::Left, {Typed('h')}},
        {Motion::Down, {Typed('j')}},
        {Motion::Up, {Typed('k')}},
        {Motion::Right, {Typed('l')}},
        {Motion::LineStart, {Typed('0')}},
        {Motion::LineEnd, {Typed('$')}},
        {Motion::FirstLine, {Typed('g'), Typed('g')}},
        {Motion::LastLine, {Typed('G')}},
        {Motion::Line, {Typed('G')}, A::Count},
        {Motion::ViewTop, {Typed('H')}},
        {Motion::ViewMiddle, {Typed('M')}},
        {Motion::ViewBottom, {Typed('L')}},
        {Motion::NextWord, {Typed('w')}},
        {Motion::PreviousWord, {Typed('b')}},
        {Motion::WordEnd, {Typed('e')}},
        {Motion::FindForward, {Typed('f')}, A::Character, true},
        {Motion::FindBackward, {Typed('F')}, A::Character, true},
        {Motion::TillForward, {Typed('t')}, A::Character, true},
        {Motion::TillBackward, {Typed('T')}, A::Character, true},
        {Motion::RepeatFind, {Typed(';')}, A::LastFind, true},
        {Motion::RepeatFindReverse, {Typed(',')}, A::LastFind, true},
        {Motion::PreviousParagraph, {Typed('{')}, A::None, true},
        {Motion::NextParagraph, {Typed('}')}, A::None, true},
    };
    return motions;
}

Keystroke Typed(const char c) {
    // The shifted characters of a US keyboard, over the keys that type them.
    static constexpr std::string_view Upper = "~!@#$%^&*()_+{}|:\"<>?";
    // The two strings must match place by place: $ stands fifth in Upper and 4 fifth in Lower, so
    // Typed('$') presses 4 with Shift.
    static constexpr std::string_view Lower = "`1234567890-=[]\\;',./";
    // The letter codes run in order, so G, six after A, becomes SDLK_a + 6, which is SDLK_g.
    if (c >= 'A' && c <= 'Z') return {WithShift(SDLK_a + (c - 'A')), c};
    if (const auto shifted = Upper.find(c); shifted != std::string_view::npos) {
        return {WithShift(static_cast<SDL_Keycode>(Lower[shifted])), c};
    }
    // Other characters are taken as their own key code. Going through unsigned char keeps one
    // above 127 from turning into a negative code.
    return {Plain(static_cast<SDL_Keycode>(static_cast<unsigned char>(c))), c};
}

std::string TypedText(const std::string_view text) {
    return text == " " ? std::string("<Space>") : std::string(text);
}

std::string KeyText(const KeyPress& key) {
    // An arrow types as the step letter it stands for.
    if (const StepKey* step = StepKeyOf(key); step != nullptr && key.sym == step->Arrow) {
        // Only arrows return here. The letter h goes on to the letters below, where Shift turns it
        // into H.
        return std::string(1, static_cast<char>(step->Letter));
    }
    switch (key.sym) {
    case SDLK_ESCAPE: return "<Esc>";
    case SDLK_DOLLAR: return "$";
    case SDLK_4:
        if ((key.mod & (KMOD_LSHIFT | KMOD_RALT)) != 0) return "$";
        break;
    default: break;
    }
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        const char letter = static_cast<char>(key.sym);
        return std::string(1, ShiftHeld(key) ? static_cast<char>(letter - 'a' + 'A') : letter);
    }
    // These codes are printable ASCII and name the key, not what Shift makes of it: Shift with ;
    // still reads as ;. Function keys have codes far above this range and end as a question mark.
    if (key.sym >= SDLK_SPACE && key.sym < SDLK_DELETE) return TypedText(std::string(1, static_cast<char>(key.sym)));
    return "?";
}

std::string KeyText(const Keystroke& key) {
    // The typed text comes first, since it tells what the key really produced; the key code serves
    // only for keys that type nothing.
    return key.Text != 0 ? TypedText(std::string_view(&key.Text, 1)) : KeyText(key.Key);
}

}  // namespace client
