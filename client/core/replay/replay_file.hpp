#pragma once
// A match recording as bytes: the form a replay file takes, and the form the
// history keeps it in. Pure: a recording in, bytes out, and back; the reader
// takes bytes from anyone, so it checks every count and length against the
// recording's bounds before it allocates, refuses what is not a replay of
// this version and this code page, and never trusts a number it reads.
//
// Layout (docs/architecture.md describes it too), numbers as LEB128 unsigned
// varints unless said otherwise:
//   magic        8 bytes "VELREPLY"
//   version      1 byte, ReplayVersion
//   page         8 bytes, big-endian: PageHash of data/map.txt
//   start        the start record, in the game's record encoding
//   end          the recording's end, ms
//   commands     their count, then each: the ms since the command before
//                (the first: since the start), a byte of flags (bit 0 the
//                sender, bit 1 a record follows, other bits 0), the command
//                byte, and the record, in the game's record encoding
//   trips        their count, then each: start ms, its length in ms, the
//                start and end positions as four big-endian IEEE 754 floats
//                (X, Y, X, Y), the keys (a length and the bytes), their
//                count, par's keys, par's count
// The records of one file are one stream of the record encoding: the first
// record of each type brings its definition.
//
// Threads: any; nothing is shared.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "client/core/replay/match_recording.hpp"
#include "protocol/encoding.hpp"
#include "protocol/error.hpp"

namespace client {

inline constexpr std::string_view ReplayMagic = "VELREPLY";
inline constexpr std::uint8_t ReplayVersion = 1;

// The hand-written FNV-1a 64 hash of a code page's bytes: what names the
// page a replay was played on.
std::uint64_t PageHash(std::string_view pageBytes);

// The recording as bytes, for the code page of `pageHash`.
protocol::Bytes WriteReplay(const MatchRecording& recording, std::uint64_t pageHash);

// The recording in `bytes`, or the one line that says why it is refused:
// not a replay, another version, another code page, or corrupt.
struct ReplayRead {
    std::optional<MatchRecording> Recording;
    std::optional<protocol::Error> Error;
};
ReplayRead ReadReplay(std::span<const std::uint8_t> bytes, std::uint64_t pageHash);

// The refusals' texts.
inline constexpr std::string_view NotAReplayText = "not a replay file";
inline constexpr std::string_view OtherVersionFormat = "a replay file of version {}; this game reads version {}";
inline constexpr std::string_view OtherPageText = "a replay played on another code page (data/map.txt differs)";
inline constexpr std::string_view CorruptFormat = "a corrupt replay file: {}";

}  // namespace client
