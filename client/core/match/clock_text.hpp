#pragma once
// A length of time as every screen, the log and the history's report show
// it: minutes and seconds, "3:07". The seconds are whole ones, the part of a
// second not yet full left out, so a clock that counts up shows each second
// once it has passed.

#include <string>

namespace client {

// "3:07" for 187.9 s; below zero, and NaN (a peer's or a file's figure may
// be anything), show as "0:00".
std::string Clock(double seconds);

}  // namespace client
