#pragma once
// Every connection is a file descriptor: a program that holds many raises
// its soft limit to the hard one the system allows.

namespace common {

void RaiseOpenFileLimit();

}  // namespace common
