/*
 * Runs a byte stream through a loop with two states: outside a record the next byte is a command,
 * inside one the bytes go to the decoder. The state lives in members, so a record may be split
 * over several Feed calls.
 */
#include "protocol/message_reader.hpp"

namespace protocol {

MessageReader::MessageReader(const Side side) : side_(side) {}

void MessageReader::Feed(const std::span<const std::uint8_t> input, MessageSink& sink) {
    std::size_t pos = 0;
    while (pos < input.size()) {
        if (!inRecord_) {
            const NetworkMessage code = input[pos++];
            if (!sink.OnCommand(code)) continue;
            if (!CarriesRecord(side_, code)) {
                sink.OnMessage(code, nullptr);
                continue;
            }
            current_ = NewRecordFor(code);
            currentCode_ = code;
            inRecord_ = true;
        }
        const DecodeStep step = decoder_.Decode(input.subspan(pos), current_);
        pos += step.Consumed;
        switch (step.Status) {
        case DecodeStatus::NeedMore: break;  // every byte was taken
        case DecodeStatus::Done:
            // Input left after the record is read as the next command byte.
            inRecord_ = false;
            sink.OnMessage(currentCode_, &current_);
            break;
        case DecodeStatus::Failed:
            inRecord_ = false;
            sink.OnRecordError(currentCode_, decoder_.LastError());
            break;
        }
    }
}

void MessageReader::EndOfStream(MessageSink& sink) {
    // Ending between messages is no error, and a repeated call reports nothing.
    if (!inRecord_) return;
    inRecord_ = false;
    sink.OnRecordError(currentCode_, decoder_.EndOfStream());
}

}  // namespace protocol
