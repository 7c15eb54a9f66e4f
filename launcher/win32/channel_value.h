#pragma once

// The values carried on the channels in the Win32 launcher: what the standard method codec
// encodes (nothing, bool, integer, float, UTF-8 string, list, map with string keys), and the
// messenger of a content host on which channels are made.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace wendrake::win32 {

struct Value;
using ValueList = std::vector<Value>;
using ValueMap = std::vector<std::pair<std::string, Value>>;

struct Value {
    std::variant<std::monostate, bool, std::int64_t, double, std::string, ValueList, ValueMap> data;

    Value() = default;
    Value(bool b) : data(b) {}
    Value(int i) : data(std::int64_t{i}) {}
    Value(std::int64_t i) : data(i) {}
    Value(const char *s) : data(std::string(s)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(ValueList l) : data(std::move(l)) {}
    Value(ValueMap m) : data(std::move(m)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(data); }
    const ValueMap *map() const { return std::get_if<ValueMap>(&data); }
    const ValueList *list() const { return std::get_if<ValueList>(&data); }
    const std::string *string() const { return std::get_if<std::string>(&data); }
    // The value under `key` of a map; none otherwise.
    const Value *at(std::string_view key) const
    {
        if (const ValueMap *m = map())
            for (const auto &[k, v] : *m)
                if (k == key)
                    return &v;
        return nullptr;
    }
};

struct MethodResult {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::success;
    Value value;
};

using Reply = std::function<void(const MethodResult &)>;
using Handler = std::function<void(const std::string &method, const Value *arguments, const Reply &reply)>;

// One end of the channels, given by the content host (the engine's messenger).
class Messenger {
public:
    virtual ~Messenger() = default;
    // An empty handler stops serving the channel.
    virtual void setHandler(const std::string &channel, Handler handler) = 0;
    // Without `reply` any answer is dropped.
    virtual void invoke(const std::string &channel, const std::string &method, const Value *arguments,
                        Reply reply) = 0;
};

inline constexpr char kSessionChannel[] = "com.quorvel.app/session";
inline constexpr char kDesktopStatusChannel[] = "com.quorvel.app/desktop_status";
inline constexpr char kSecondStartChannel[] = "com.quorvel.app/second_start";

} // namespace wendrake::win32
