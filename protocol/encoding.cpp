#include "protocol/encoding.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

namespace protocol {
namespace {

// A body must stay below this; a length at or above it is refused at once.
constexpr std::uint64_t MaxBody = std::uint64_t{1} << 30;

// Type ids below this are the predefined kinds; a stream defines its record
// types from here up.
constexpr std::uint64_t FirstRecordTypeId = 64;

// A body that arrives in pieces is gathered in a buffer of the stream. Up to
// this size the buffer is kept for the next one; a larger one goes back once
// its message is read, so a burst leaves nothing behind.
constexpr std::size_t KeptHeldBody = 256;

// Error texts used in more than one place.
constexpr std::string_view UnexpectedEnd = "unexpected end of stream";
constexpr std::string_view BadLength = "bad length";
constexpr std::string_view MessageTooLong = "message too long";
constexpr std::string_view UnsupportedDefinition = "unsupported type definition";

// Longest unsigned number: a count byte and eight value bytes.
constexpr std::size_t MaxNumberSize = 9;

// The definition record and the nested records inside it, by field count.
constexpr std::uint64_t WireTypeFieldCount = 7;  // only field 2, the record description, is used
constexpr std::uint64_t WireTypeRecordField = 2;
constexpr std::uint64_t RecordDescriptionFieldCount = 2;  // common part, field list
constexpr std::uint64_t CommonPartFieldCount = 2;         // name, type id
constexpr std::uint64_t FieldDescriptionFieldCount = 2;   // name, type id

// ---- Type numbering --------------------------------------------------------
// One numbering for the whole program: the first record type encoded anywhere
// gets 65, the next 66, and so on. The atomic per type keeps the steady state
// off the lock.

std::mutex typeIdMutex;
std::int64_t nextTypeId = 65;
std::array<std::atomic<std::int64_t>, PlayerRecordTypeCount> typeIds{};

template <class T>
std::int64_t TypeIdOf() {
    constexpr std::size_t index = RecordIndex<T>();
    if constexpr (index >= PlayerRecordTypeCount) {
        return FirstWatchTypeId + static_cast<std::int64_t>(index - PlayerRecordTypeCount);
    }
    std::atomic<std::int64_t>& slot = typeIds[RecordIndex<T>()];
    const std::int64_t known = slot.load(std::memory_order_acquire);
    if (known != 0) [[likely]] return known;
    const std::lock_guard lock(typeIdMutex);
    std::int64_t id = slot.load(std::memory_order_relaxed);
    if (id == 0) {
        id = nextTypeId++;
        slot.store(id, std::memory_order_release);
    }
    return id;
}

// ---- Writing primitives ----------------------------------------------------
// Each writes at `p` and returns the position behind what it wrote; the caller
// has made room for the largest possible form.

std::size_t UnsignedSize(const std::uint64_t value) {
    if (value < 0x80) return 1;
    return 1 + 8 - static_cast<std::size_t>(std::countl_zero(value)) / 8;
}

// Writes the value's bytes with one eight-byte store: the bytes past the
// number are scratch that the next write covers, and every bound below leaves
// MaxNumberSize bytes for each number.
[[gnu::always_inline]] inline std::uint8_t* PutUnsigned(std::uint8_t* p, const std::uint64_t value) {
    if (value < 0x80) {
        *p = static_cast<std::uint8_t>(value);
        return p + 1;
    }
    const int bytes = 8 - std::countl_zero(value) / 8;
    *p = static_cast<std::uint8_t>(-bytes);
    const std::uint64_t word = __builtin_bswap64(value << (64 - 8 * bytes));
    std::memcpy(p + 1, &word, sizeof word);
    return p + 1 + bytes;
}

std::uint64_t SignedToUnsigned(const std::int64_t value) {
    // Bit 0 is the sign; the other bits hold the value or its complement.
    if (value < 0) return (~static_cast<std::uint64_t>(value) << 1) | 1;
    return static_cast<std::uint64_t>(value) << 1;
}

[[gnu::always_inline]] inline std::uint8_t* PutSigned(std::uint8_t* p, const std::int64_t value) {
    return PutUnsigned(p, SignedToUnsigned(value));
}

// The double's bytes reversed, so that the sign and exponent come last and a
// round value is short.
std::uint64_t FloatToUnsigned(const float value) {
    return __builtin_bswap64(std::bit_cast<std::uint64_t>(static_cast<double>(value)));
}

std::uint8_t* PutString(std::uint8_t* p, const std::string_view text) {
    p = PutUnsigned(p, text.size());
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

bool IsZero(const std::int64_t value) { return value == 0; }
bool IsZero(const float value) { return value == 0; }  // -0 too
bool IsZero(const std::string& value) { return value.empty(); }

std::uint8_t* PutValue(std::uint8_t* p, const std::int64_t value) { return PutSigned(p, value); }
std::uint8_t* PutValue(std::uint8_t* p, const float value) { return PutUnsigned(p, FloatToUnsigned(value)); }
std::uint8_t* PutValue(std::uint8_t* p, const std::string& value) { return PutString(p, value); }

std::size_t ValueSize(const std::int64_t value) { return UnsignedSize(SignedToUnsigned(value)); }
std::size_t ValueSize(const float value) { return UnsignedSize(FloatToUnsigned(value)); }
std::size_t ValueSize(const std::string& value) { return UnsignedSize(value.size()) + value.size(); }

std::size_t ValueBound(const std::int64_t) { return MaxNumberSize; }
std::size_t ValueBound(const float) { return MaxNumberSize; }
std::size_t ValueBound(const std::string& value) { return MaxNumberSize + value.size(); }

// ---- Building bodies -------------------------------------------------------

template <class T>
std::size_t DefinitionBound() {
    // The ids, the nested records' deltas and ends, the list count, and for
    // each field its name, kind and three framing bytes.
    std::size_t bound = 4 * MaxNumberSize + 8 + RecordInfo<T>::Name.size();
    ForEachField<T>([&](const auto& field) { bound += 2 * MaxNumberSize + 3 + field.Name.size(); });
    return bound;
}

template <class Value>
constexpr std::int64_t KindTypeId() {
    return static_cast<std::int64_t>(KindOf<Value>());
}

// The body of T's definition message: -id, then the definition record
// holding the record description, which holds the common part (name, id)
// and the list of field descriptions (name, kind).
template <class T>
std::uint8_t* WriteDefinitionBody(std::uint8_t* p, const std::int64_t id) {
    p = PutSigned(p, -id);
    *p++ = WireTypeRecordField + 1;  // delta to the record description
    *p++ = 1;                        // delta to the common part
    *p++ = 1;
    p = PutString(p, RecordInfo<T>::Name);
    *p++ = 1;
    p = PutSigned(p, id);
    *p++ = 0;  // end of the common part
    if constexpr (FieldCount<T> > 0) {
        *p++ = 1;  // delta to the field list
        p = PutUnsigned(p, FieldCount<T>);
        ForEachField<T>([&](const auto& field) {
            using Value = std::decay_t<decltype(std::declval<T>().*(field.Member))>;
            *p++ = 1;
            p = PutString(p, field.Name);
            *p++ = 1;
            p = PutSigned(p, KindTypeId<Value>());
            *p++ = 0;  // end of the field description
        });
    }
    *p++ = 0;  // end of the record description
    *p++ = 0;  // end of the definition record
    return p;
}

template <class T>
std::size_t ValueBodyBound(const T& record) {
    std::size_t bound = MaxNumberSize + 1;
    ForEachField<T>([&](const auto& field) { bound += MaxNumberSize + ValueBound(record.*(field.Member)); });
    return bound;
}

template <class T>
std::size_t ValueBodySize(const std::int64_t id, const T& record) {
    std::size_t size = UnsignedSize(SignedToUnsigned(id)) + 1;
    std::int64_t previous = -1;
    std::int64_t number = 0;
    ForEachField<T>([&](const auto& field) {
        const auto& value = record.*(field.Member);
        if (!IsZero(value)) {
            size += UnsignedSize(static_cast<std::uint64_t>(number - previous)) + ValueSize(value);
            previous = number;
        }
        ++number;
    });
    return size;
}

// The body of a value message: the id, then the field list, where each
// non-zero field is its number's distance from the previous one written.
template <class T>
std::uint8_t* WriteValueBody(std::uint8_t* p, const std::int64_t id, const T& record) {
    p = PutSigned(p, id);
    std::int64_t previous = -1;
    std::int64_t number = 0;
    ForEachField<T>([&](const auto& field) {
        const auto& value = record.*(field.Member);
        if (!IsZero(value)) {
            p = PutUnsigned(p, static_cast<std::uint64_t>(number - previous));
            p = PutValue(p, value);
            previous = number;
        }
        ++number;
    });
    *p++ = 0;
    return p;
}

// Builds one message straight into `out`: the body is written behind a
// one-byte length, with room for the largest body that `bound` allows, and
// moves up only in the rare case that its length takes more than one byte.
template <class WriteBody>
void AppendMessage(Bytes& out, const std::size_t bound, WriteBody&& writeBody) {
    const std::size_t start = out.size();
    out.resize(start + MaxNumberSize + bound);
    std::uint8_t* const body = out.data() + start + 1;
    const auto length = static_cast<std::size_t>(writeBody(body) - body);
    const std::size_t lengthSize = UnsignedSize(length);
    if (lengthSize > 1) std::memmove(body + lengthSize - 1, body, length);
    // The length goes in front through a buffer of its own: its wide store
    // must not reach into the body.
    std::uint8_t lengthBytes[1 + MaxNumberSize];
    PutUnsigned(lengthBytes, length);
    std::memcpy(out.data() + start, lengthBytes, lengthSize);
    out.resize(start + lengthSize + length);
}

}  // namespace

// ---- RecordEncoder ---------------------------------------------------------

template <class T>
std::optional<Error> RecordEncoder::Encode(const T& record, Bytes& out) {
    const std::int64_t id = TypeIdOf<T>();

    // Only a record with enormous strings can come near the limit; it is
    // refused before anything is written, so the stream stays as it was.
    const std::size_t valueBound = ValueBodyBound(record);
    if (valueBound >= MaxBody && ValueBodySize(id, record) >= MaxBody) return Error{std::string(MessageTooLong)};

    Define<T>(out);
    AppendMessage(out, valueBound, [&](std::uint8_t* body) { return WriteValueBody(body, id, record); });
    return std::nullopt;
}

template <class T>
void RecordEncoder::Define(Bytes& out) {
    constexpr auto definedBit = static_cast<std::uint16_t>(1u << RecordIndex<T>());
    static_assert(RecordTypeCount <= 16, "one bit per record type");
    if ((defined_ & definedBit) != 0) [[likely]] return;
    const std::int64_t id = TypeIdOf<T>();
    AppendMessage(out, DefinitionBound<T>(), [&](std::uint8_t* body) { return WriteDefinitionBody<T>(body, id); });
    defined_ |= definedBit;
}

std::optional<Error> RecordEncoder::Encode(const Record& record, Bytes& out) {
    return std::visit([&](const auto& r) { return Encode(r, out); }, record);
}

void RecordEncoder::EncodeValue(const Record& record, Bytes& out) {
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            const std::int64_t id = TypeIdOf<T>();
            AppendMessage(out, ValueBodyBound(r), [&](std::uint8_t* body) { return WriteValueBody(body, id, r); });
        },
        record);
}

template std::optional<Error> RecordEncoder::Encode(const MessageGameStart&, Bytes&);
template std::optional<Error> RecordEncoder::Encode(const MessagePlayerDamage&, Bytes&);
template std::optional<Error> RecordEncoder::Encode(const MessagePlayerRespawn&, Bytes&);
template std::optional<Error> RecordEncoder::Encode(const MessagePlayerTeleport&, Bytes&);
template std::optional<Error> RecordEncoder::Encode(const MessagePick&, Bytes&);
template std::optional<Error> RecordEncoder::Encode(const MessageListedMatch&, Bytes&);
template std::optional<Error> RecordEncoder::Encode(const MessageWatchStart&, Bytes&);
template std::optional<Error> RecordEncoder::Encode(const MessageMatchEnd&, Bytes&);
template std::optional<Error> RecordEncoder::Encode(const MessageWatchRefused&, Bytes&);
template void RecordEncoder::Define<MessagePlayerDamage>(Bytes&);
template void RecordEncoder::Define<MessagePlayerRespawn>(Bytes&);
template void RecordEncoder::Define<MessagePlayerTeleport>(Bytes&);
template void RecordEncoder::Define<MessageListedMatch>(Bytes&);

// ---- RecordDecoder ---------------------------------------------------------

namespace {

struct FieldDescription {
    std::string Name;
    std::int64_t Kind = 0;  // type id of the field's kind
};

// How the fields of one definition land in one target record type; worked
// out at the first value of that pair and kept. A failed match keeps only
// what its error text needs, and every decode of the pair fails so.
struct FieldMatch {
    enum class Result : std::uint8_t { NotComputed, Matched, EmptyName, WrongKind, NoneMatched };
    Result Outcome = Result::NotComputed;
    FieldKind WantedKind = FieldKind::Boolean;  // WrongKind: the target field's kind
    std::uint32_t FailedField = 0;              // EmptyName, WrongKind: the described field
    std::vector<std::int8_t> TargetField;  // Matched: per described field, the target field's index, or -1 to skip
};

struct Definition {
    std::string Name;
    std::vector<FieldDescription> Fields;
    std::array<FieldMatch, RecordTypeCount> Matches;
};

// What a stream keeps per definition, counted against MaxDefinitionMemory:
// the definition with its entry in the stream's table (twice, for the
// table's spare room), and per described field its description and its byte
// in each match. Names count by their length.
constexpr std::size_t HeldPerDefinition = sizeof(Definition) + 2 * (sizeof(std::uint64_t) + sizeof(void*));
constexpr std::size_t HeldPerField = sizeof(FieldDescription) + RecordTypeCount;

// What the definition being read may still take of its stream's allowance.
// It is charged as the definition is read, so that one too large fails
// before it has held more than the allowance.
class HeldAllowance {
public:
    explicit HeldAllowance(const std::size_t left) : left_(left) {}

    bool Take(const std::size_t bytes) {
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }
    std::size_t Left() const { return left_; }

private:
    std::size_t left_;
};

std::string FieldKindName(const FieldKind kind) {
    switch (kind) {
    case FieldKind::Boolean: return "boolean";
    case FieldKind::Signed: return "signed integer";
    case FieldKind::Unsigned: return "unsigned integer";
    case FieldKind::Float: return "float";
    case FieldKind::Bytes: return "byte string";
    case FieldKind::String: return "string";
    }
    return "unknown";
}

// Reads one message body. Every read checks the bytes left and, on failure,
// leaves the reason in `failure` and returns false.
class BodyReader {
public:
    BodyReader(const std::span<const std::uint8_t> body, std::string& failure)
        : p_(body.data()), end_(body.data() + body.size()), failure_(failure) {}

    bool Empty() const { return p_ == end_; }
    std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }

    [[gnu::always_inline]] bool Unsigned(std::uint64_t& value) {
        if (p_ != end_ && *p_ < 0x80) [[likely]] {
            value = *p_++;
            return true;
        }
        return longUnsigned(value);
    }

    [[gnu::always_inline]] bool Signed(std::int64_t& value) {
        std::uint64_t u = 0;
        if (!Unsigned(u)) return false;
        value = (u & 1) != 0 ? static_cast<std::int64_t>(~(u >> 1)) : static_cast<std::int64_t>(u >> 1);
        return true;
    }

    // A length-prefixed run of bytes, as strings are written.
    bool Bytes(std::string_view& bytes) {
        std::uint64_t length = 0;
        if (!Unsigned(length)) return false;
        if (length > Left() || length >= MaxBody) return fail(std::string(BadLength));
        bytes = std::string_view(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(length));
        p_ += length;
        return true;
    }

    bool String(std::string& text) {
        std::string_view bytes;
        if (!Bytes(bytes)) return false;
        text.assign(bytes);
        return true;
    }

    // The next field number of a field list: false on failure, and `number`
    // is -1 past the end of the list (its 0, or the end of the body).
    [[gnu::always_inline]] bool NextField(std::int64_t& number, const std::uint64_t fieldCount) {
        if (Empty()) {
            number = -1;
            return true;
        }
        std::uint64_t delta = 0;
        if (!Unsigned(delta)) return false;
        if (delta == 0) {
            number = -1;
            return true;
        }
        if (delta > fieldCount - static_cast<std::uint64_t>(number + 1)) return fail("field number out of bounds");
        number += static_cast<std::int64_t>(delta);
        return true;
    }

    [[gnu::noinline, gnu::cold]] bool fail(std::string text) {
        failure_ = std::move(text);
        return false;
    }

private:
    // A count byte, then that many value bytes, most significant first.
    bool longUnsigned(std::uint64_t& value) {
        if (p_ == end_) return fail(std::string(UnexpectedEnd));
        const std::size_t bytes = 256 - *p_;
        if (bytes > 8) return fail("unsigned number out of range");
        if (Left() - 1 < bytes) return fail(std::string(UnexpectedEnd));
        ++p_;
        if (Left() >= 8) {
            // One load of eight bytes; those past the number are shifted out.
            std::uint64_t word = 0;
            std::memcpy(&word, p_, sizeof word);
            value = __builtin_bswap64(word) >> (64 - 8 * bytes);
        } else {
            std::uint64_t joined = 0;
            for (std::size_t i = 0; i < bytes; ++i) joined = (joined << 8) | p_[i];
            value = joined;
        }
        p_ += bytes;
        return true;
    }

    const std::uint8_t* p_;
    const std::uint8_t* const end_;
    std::string& failure_;
};

// Walks a field list of `fieldCount` fields, calling read(number) for each
// field present; read must consume the field's value.
template <class ReadField>
bool ReadFieldList(BodyReader& in, const std::uint64_t fieldCount, ReadField&& read) {
    std::int64_t number = -1;
    for (;;) {
        if (!in.NextField(number, fieldCount)) return false;
        if (number < 0) return true;
        if (!read(number)) return false;
    }
}

// A name that the definition keeps, charged by its length.
bool ReadHeldName(BodyReader& in, std::string& name, HeldAllowance& allowance) {
    std::string_view bytes;
    if (!in.Bytes(bytes)) return false;
    if (!allowance.Take(bytes.size())) return in.fail(std::string(DefinitionsTooLarge));
    name.assign(bytes);
    return true;
}

bool ReadFieldDescription(BodyReader& in, FieldDescription& field, HeldAllowance& allowance) {
    return ReadFieldList(in, FieldDescriptionFieldCount, [&](const std::int64_t number) {
        return number == 0 ? ReadHeldName(in, field.Name, allowance) : in.Signed(field.Kind);
    });
}

bool ReadRecordDescription(BodyReader& in, Definition& definition, HeldAllowance& allowance) {
    return ReadFieldList(in, RecordDescriptionFieldCount, [&](const std::int64_t number) {
        if (number == 0) {
            std::int64_t id = 0;  // the message already says which id this is
            return ReadFieldList(in, CommonPartFieldCount, [&](const std::int64_t common) {
                return common == 0 ? ReadHeldName(in, definition.Name, allowance) : in.Signed(id);
            });
        }
        std::uint64_t count = 0;
        if (!in.Unsigned(count)) return false;
        // Each element as written takes at least its closing 0; a larger
        // count is forged and would reserve and loop far beyond the body.
        if (count > in.Left()) return in.fail(std::string(BadLength));
        // Charged before the list is made: even empty descriptions cost
        // more held than sent.
        if (!allowance.Take(static_cast<std::size_t>(count) * HeldPerField)) {
            return in.fail(std::string(DefinitionsTooLarge));
        }
        definition.Fields.clear();
        definition.Fields.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!ReadFieldDescription(in, definition.Fields.emplace_back(), allowance)) return false;
        }
        return true;
    });
}

bool ReadDefinition(BodyReader& in, Definition& definition, HeldAllowance& allowance) {
    bool described = false;
    const bool read = ReadFieldList(in, WireTypeFieldCount, [&](const std::int64_t number) {
        // Lists, maps, arrays and custom encodings never occur in this
        // protocol; such a definition is refused.
        if (static_cast<std::uint64_t>(number) != WireTypeRecordField) {
            return in.fail(std::string(UnsupportedDefinition));
        }
        described = true;
        return ReadRecordDescription(in, definition, allowance);
    });
    if (!read) return false;
    if (!described) return in.fail(std::string(UnsupportedDefinition));
    return true;
}

template <class T>
void ComputeMatch(const Definition& definition, FieldMatch& match) {
    using Result = FieldMatch::Result;
    std::vector<std::int8_t> targetField(definition.Fields.size(), -1);
    bool matched = false;
    for (std::size_t i = 0; i < definition.Fields.size(); ++i) {
        const FieldDescription& described = definition.Fields[i];
        if (described.Name.empty()) {
            match.Outcome = Result::EmptyName;
            match.FailedField = static_cast<std::uint32_t>(i);
            return;
        }
        // Every target field name begins with an upper-case letter, so an
        // exact name match also keeps unexported names out.
        int index = 0;
        ForEachField<T>([&](const auto& field) {
            using Value = std::decay_t<decltype(std::declval<T>().*(field.Member))>;
            if (match.Outcome != Result::NotComputed || field.Name != described.Name) {
                ++index;
                return;
            }
            if (described.Kind != KindTypeId<Value>()) {
                match.Outcome = Result::WrongKind;
                match.WantedKind = KindOf<Value>();
                match.FailedField = static_cast<std::uint32_t>(i);
            } else {
                targetField[i] = static_cast<std::int8_t>(index);
                matched = true;
            }
            ++index;
        });
        if (match.Outcome != Result::NotComputed) return;
    }
    if (FieldCount<T> > 0 && !definition.Fields.empty() && !matched) {
        match.Outcome = Result::NoneMatched;
        return;
    }
    match.Outcome = Result::Matched;
    match.TargetField = std::move(targetField);
}

[[gnu::cold]] std::string MatchFailure(const Definition& definition, const FieldMatch& match) {
    switch (match.Outcome) {
    case FieldMatch::Result::EmptyName: return fmt::format("empty name for field {} of {}", match.FailedField, definition.Name);
    case FieldMatch::Result::WrongKind:
        return fmt::format("wrong kind for field \"{}\" of {}: want {}", definition.Fields[match.FailedField].Name,
                           definition.Name, FieldKindName(match.WantedKind));
    default: return "no fields matched";
    }
}

bool SkipValue(BodyReader& in, const FieldDescription& field) {
    switch (field.Kind) {
    case static_cast<std::int64_t>(FieldKind::Boolean):
    case static_cast<std::int64_t>(FieldKind::Signed):
    case static_cast<std::int64_t>(FieldKind::Unsigned):
    case static_cast<std::int64_t>(FieldKind::Float): {
        std::uint64_t ignored = 0;
        return in.Unsigned(ignored);
    }
    case static_cast<std::int64_t>(FieldKind::Bytes):
    case static_cast<std::int64_t>(FieldKind::String): {
        std::string_view ignored;
        return in.Bytes(ignored);
    }
    default: return in.fail(fmt::format("cannot skip field \"{}\" of type id {}", field.Name, field.Kind));
    }
}

[[gnu::always_inline]] inline bool ReadValue(BodyReader& in, std::int64_t& value, std::string_view) {
    return in.Signed(value);
}
bool ReadValue(BodyReader& in, std::string& value, std::string_view) { return in.String(value); }

[[gnu::always_inline]] inline bool ReadValue(BodyReader& in, float& value, const std::string_view name) {
    std::uint64_t reversed = 0;
    if (!in.Unsigned(reversed)) return false;
    const double wide = std::bit_cast<double>(__builtin_bswap64(reversed));
    if (!std::isinf(wide) && std::fabs(wide) > std::numeric_limits<float>::max()) {
        return in.fail(fmt::format("value for \"{}\" out of range", name));
    }
    value = static_cast<float>(wide);
    return true;
}

// Reads the value of T's field number `index` into the record.
template <class T>
bool ReadTargetField(BodyReader& in, const int index, T& record) {
    bool read = false;
    int number = 0;
    ForEachField<T>([&](const auto& field) {
        if (number++ == index) read = ReadValue(in, record.*(field.Member), field.Name);
    });
    return read;
}

template <class T>
bool ReadRecord(BodyReader& in, Definition& definition, T& record) {
    FieldMatch& match = definition.Matches[RecordIndex<T>()];
    if (match.Outcome == FieldMatch::Result::NotComputed) [[unlikely]] ComputeMatch<T>(definition, match);
    if (match.Outcome != FieldMatch::Result::Matched) [[unlikely]] return in.fail(MatchFailure(definition, match));
    const std::int8_t* const targetField = match.TargetField.data();
    return ReadFieldList(in, definition.Fields.size(), [&](const std::int64_t number) {
        const int index = targetField[number];
        if (index < 0) return SkipValue(in, definition.Fields[static_cast<std::size_t>(number)]);
        return ReadTargetField(in, index, record);
    });
}

}  // namespace

struct RecordDecoder::State {
    // Where the current message stands while it arrives in pieces.
    enum class Phase : std::uint8_t { Length, LengthBytes, Body };
    enum class Outcome : std::uint8_t { Defined, Decoded, Failed };

    Phase phase = Phase::Length;
    std::size_t lengthBytesLeft = 0;
    std::uint64_t length = 0;    // of the current body
    std::uint64_t bodyRead = 0;  // bytes of it taken so far
    Bytes held;                  // the body so far, unless it is too long to hold

    // The definitions received on this stream, at most MaxDefinitionsPerStream.
    // The common ids get a direct slot; the table owns every definition.
    struct Entry {
        std::uint64_t id;
        std::unique_ptr<Definition> definition;
    };
    static constexpr std::uint64_t DirectSlots = 16;
    std::array<Definition*, DirectSlots> direct{};
    std::vector<Entry> definitions;
    std::size_t definitionMemory = 0;  // held for them, as HeldAllowance counts

    Error lastError;

    Definition* find(const std::uint64_t id) const {
        if (id - FirstRecordTypeId < DirectSlots) return direct[id - FirstRecordTypeId];
        for (const Entry& entry : definitions) {
            if (entry.id == id) return entry.definition.get();
        }
        return nullptr;
    }

    // Takes the next piece of a body that did not arrive whole. The buffer
    // grows with what has arrived, not with what the length announces, so
    // a peer that announces a long body and stalls costs little.
    void holdBodyBytes(const std::uint8_t* const bytes, const std::size_t count) {
        const std::size_t needed = held.size() + count;
        if (needed > held.capacity()) {
            held.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, std::max(needed, 2 * held.capacity()))));
        }
        held.insert(held.end(), bytes, bytes + count);
    }

    // Once its message is read the body is dropped, and a large buffer with it.
    void releaseHeld() {
        if (held.capacity() > KeptHeldBody) {
            held = Bytes();
        } else {
            held.clear();
        }
    }

    Outcome fail(std::string text) {
        lastError.Text = std::move(text);
        return Outcome::Failed;
    }

    Outcome handleBody(const std::span<const std::uint8_t> body, Record& target) {
        BodyReader in(body, lastError.Text);
        std::int64_t typeId = 0;
        if (!in.Signed(typeId)) return Outcome::Failed;
        if (typeId < 0) {
            const std::uint64_t id = 0 - static_cast<std::uint64_t>(typeId);
            if (!define(id, in)) return Outcome::Failed;
            return Outcome::Defined;
        }
        const auto id = static_cast<std::uint64_t>(typeId);
        Definition* const definition = find(id);
        if (definition == nullptr) [[unlikely]] return failUndefined(id);
        const bool read = std::visit([&](auto& record) { return ReadRecord(in, *definition, record); }, target);
        if (!read) return Outcome::Failed;
        // Whatever follows the field list's end in this body is dropped.
        return Outcome::Decoded;
    }

    // Kept out of line, like the failures, so that the value path stays short.
    [[gnu::noinline]] Outcome failUndefined(const std::uint64_t id) {
        if (id > 0 && id < FirstRecordTypeId) return fail(fmt::format("type mismatch: type id {} is not a record", id));
        return fail(fmt::format("unknown type id {}", id));
    }

    // Accepted definitions stay for the stream's whole life, so both their
    // number and what they hold are capped.
    [[gnu::noinline]] bool define(const std::uint64_t id, BodyReader& in) {
        if (id < FirstRecordTypeId || find(id) != nullptr) return in.fail(fmt::format("duplicate type id {}", id));
        if (definitions.size() >= MaxDefinitionsPerStream) return in.fail(std::string(TooManyDefinitions));
        HeldAllowance allowance(MaxDefinitionMemory - definitionMemory);
        if (!allowance.Take(HeldPerDefinition)) return in.fail(std::string(DefinitionsTooLarge));
        auto definition = std::make_unique<Definition>();
        if (!ReadDefinition(in, *definition, allowance)) return false;
        if (!in.Empty()) return in.fail(std::string(ExtraDataInBuffer));
        definitionMemory = MaxDefinitionMemory - allowance.Left();
        if (id - FirstRecordTypeId < DirectSlots) direct[id - FirstRecordTypeId] = definition.get();
        if (definitions.empty()) definitions.reserve(4);  // the protocol's own four
        definitions.push_back({id, std::move(definition)});
        return true;
    }
};

RecordDecoder::RecordDecoder() : state_(std::make_unique<State>()) {}
RecordDecoder::~RecordDecoder() = default;

const Error& RecordDecoder::LastError() const { return state_->lastError; }

const Error& RecordDecoder::EndOfStream() {
    State& s = *state_;
    s.phase = State::Phase::Length;
    s.releaseHeld();
    s.lastError.Text = std::string(UnexpectedEnd);
    return s.lastError;
}

DecodeStep RecordDecoder::Decode(const std::span<const std::uint8_t> input, Record& target) {
    using Phase = State::Phase;
    using Outcome = State::Outcome;
    State& s = *state_;
    const std::uint8_t* const data = input.data();
    const std::size_t size = input.size();
    std::size_t pos = 0;

    // One message per round: definitions loop back for the next message, the
    // value message ends the decode.
    for (;;) {
        if (s.phase == Phase::Length) {
            if (pos == size) return {pos, DecodeStatus::NeedMore};
            const std::uint8_t first = data[pos++];
            if (first < 0x80) {
                s.length = first;
            } else {
                s.lengthBytesLeft = 256 - first;
                if (s.lengthBytesLeft > 8) {
                    s.fail(std::string(InvalidMessageLength));
                    return {pos, DecodeStatus::Failed};
                }
                s.length = 0;
                s.phase = Phase::LengthBytes;
            }
        }
        if (s.phase == Phase::LengthBytes) {
            while (s.lengthBytesLeft > 0 && pos < size) {
                s.length = (s.length << 8) | data[pos++];
                --s.lengthBytesLeft;
            }
            if (s.lengthBytesLeft > 0) return {pos, DecodeStatus::NeedMore};
        }

        std::span<const std::uint8_t> body;
        if (s.phase != Phase::Body) {
            // The length is complete.
            s.phase = Phase::Length;
            if (s.length >= MaxBody) {
                s.fail(std::string(InvalidMessageLength));
                return {pos, DecodeStatus::Failed};
            }
            if (s.length <= MaxHeldBody && size - pos >= s.length) {
                // The whole body is here: parse it where it lies.
                body = input.subspan(pos, static_cast<std::size_t>(s.length));
                pos += static_cast<std::size_t>(s.length);
            } else {
                s.phase = Phase::Body;
                s.bodyRead = 0;
                s.held.clear();
                // A short body split between two reads is the common case
                // under load; its room is made once and kept.
                if (s.length <= KeptHeldBody) s.held.reserve(static_cast<std::size_t>(s.length));
            }
        }
        if (s.phase == Phase::Body) {
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(s.length - s.bodyRead, size - pos));
            if (s.length <= MaxHeldBody) s.holdBodyBytes(data + pos, take);
            s.bodyRead += take;
            pos += take;
            if (s.bodyRead < s.length) return {pos, DecodeStatus::NeedMore};
            s.phase = Phase::Length;
            if (s.length > MaxHeldBody) {
                // Discarded as it came in; the stream is aligned behind it.
                s.fail(std::string(MessageTooLong));
                return {pos, DecodeStatus::Failed};
            }
            body = s.held;
        }

        const Outcome outcome = s.handleBody(body, target);
        if (!s.held.empty()) s.releaseHeld();
        switch (outcome) {
        case Outcome::Defined: continue;
        case Outcome::Decoded: return {pos, DecodeStatus::Done};
        case Outcome::Failed: return {pos, DecodeStatus::Failed};
        }
    }
}

}  // namespace protocol
