#pragma once

#include <google/protobuf/message.h>
#include <nlohmann/json.hpp>

#include <QString>

#include <expected>
#include <string>
#include <string_view>

namespace wendrake {

struct ProtoJsonError {
    QString message;
    bool operator==(const ProtoJsonError &) const = default;
};

// Numbered-key JSON: an object keyed by field numbers in ascending order;
// 64-bit integers as decimal strings, bytes as base64, enums as numbers,
// maps as arrays of {"1": key, "2": value}. Fields at their default and empty
// lists are left out, except a proto3 `optional` field that was set, which is
// written even at its default.
//
// A decimal key that names no field is kept with the message (as an unknown
// field whose bytes are the value's JSON text, so it also survives the wire
// form) and written again after the known fields.
nlohmann::ordered_json toNumberedJson(const google::protobuf::Message &message);
std::string toNumberedJsonText(const google::protobuf::Message &message);

// Clears `message` and reads `json` into it. Lenient where exports of other
// writers differ (bools as "true"/1, numbers as strings, negative uint32
// wrapped); an enum number the enum lacks leaves a singular field unset and
// becomes value 0 inside a list. Anything else of the wrong kind fails.
std::expected<void, ProtoJsonError> readNumberedJson(const nlohmann::ordered_json &json,
                                                     google::protobuf::Message &message);
std::expected<void, ProtoJsonError> readNumberedJsonText(std::string_view text, google::protobuf::Message &message);

// Proto3 JSON mapping (JSON names as keys, enums by name, defaults left out,
// also where an `optional` field was set to its default).
// Unknown enum numbers are written as value 0, which the reader on the other
// side sees as absent, rather than as bare numbers.
nlohmann::ordered_json toProto3Json(const google::protobuf::Message &message);
std::string toProto3JsonText(const google::protobuf::Message &message);

// Unknown keys and unknown enum names are skipped; unknown enum numbers read as
// value 0.
std::expected<void, ProtoJsonError> readProto3JsonText(std::string_view text, google::protobuf::Message &message);
std::expected<void, ProtoJsonError> readProto3Json(const nlohmann::ordered_json &json,
                                                   google::protobuf::Message &message);

template <typename M> std::expected<M, ProtoJsonError> messageFromNumberedJson(std::string_view text)
{
    M message;
    if (auto read = readNumberedJsonText(text, message); !read)
        return std::unexpected(read.error());
    return message;
}

template <typename M> std::expected<M, ProtoJsonError> messageFromProto3Json(std::string_view text)
{
    M message;
    if (auto read = readProto3JsonText(text, message); !read)
        return std::unexpected(read.error());
    return message;
}

} // namespace wendrake
