#pragma once
// Splits one incoming stream into messages: a command byte, then the record
// if the code carries one for this side. Pure: bytes in, messages out.

#include <span>

#include "protocol/encoding.hpp"
#include "protocol/messages.hpp"

namespace protocol {

// What the reader reports, in stream order.
class MessageSink {
public:
    // A command byte has arrived. Returning false drops the message: no
    // record is read after it, even for a code that carries one.
    virtual bool OnCommand(NetworkMessage code) = 0;
    // A whole message: `record` is null for codes without one.
    virtual void OnMessage(NetworkMessage code, const Record* record) = 0;
    // The record behind `code` failed to decode; the message is dropped.
    virtual void OnRecordError(NetworkMessage code, const Error& error) = 0;

protected:
    ~MessageSink() = default;
};

class MessageReader {
public:
    explicit MessageReader(Side side);

    // Takes every byte of `input`, reporting each message as it completes.
    void Feed(std::span<const std::uint8_t> input, MessageSink& sink);

    // The stream has ended. A record still being read fails and is reported
    // as any failed record is.
    void EndOfStream(MessageSink& sink);

private:
    // A lone command needs only the first three.
    Side side_;
    NetworkMessage currentCode_ = 0;
    bool inRecord_ = false;
    RecordDecoder decoder_;
    Record current_;              // the record being decoded
};

}  // namespace protocol
