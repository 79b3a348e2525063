#pragma once
// The record behind a command, as the type its code calls for: none when
// the command came without one or with another type.

#include <variant>

#include "protocol/messages.hpp"

namespace client {

template <class T>
const T* RecordAs(const protocol::Record* record) {
    return record != nullptr ? std::get_if<T>(record) : nullptr;
}

}  // namespace client
