#pragma once
// How a program command is declared: its name, whether it runs inside the
// router (sync) or as a task, its JSON arguments in order, and its body.
//
//   command("set_volume", Mode::task, set_volume, arg<float>("level"))
//
// The body takes the implicit context and then one value per declared
// argument; it answers a JSON value or an error text.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/json.h"
#include "host/result.h"
#include "core/arg_types.h"

namespace host {
class App;
}

namespace pelmoran {

struct AppState;

struct CommandContext {
  host::App* app = nullptr;
  AppState* state = nullptr;
  std::string window;  // label of the calling window
};

using Answer = host::Result<host::Json>;

enum class Mode { sync, task };

// One declared argument: its key, the JSON it takes and whether it may be left out.
struct ArgSpec {
  std::string key;
  std::string type;
  bool optional = false;
  bool operator==(const ArgSpec&) const = default;
};

struct CommandSpec {
  std::string name;
  Mode mode = Mode::task;
  std::function<Answer(CommandContext&, const host::Json& args)> run;
  std::vector<ArgSpec> args;  // in the order they are taken
};

template <class T>
struct Arg {
  const char* key;
};

template <class T>
constexpr Arg<T> arg(const char* key) {
  return Arg<T>{key};
}

// "invalid args `KEY` for command `CMD`: REASON"
std::string invalid_args(const std::string& key, const std::string& cmd, const std::string& reason);

// Reads one declared argument from the argument object. False, with the
// command's argument error in `error`, when it is missing or does not fit.
template <class T>
bool take_arg(const host::Json& args, const std::string& cmd, const char* key, std::optional<T>& out,
              std::string& error) {
  const host::Json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) value = &*it;
  }
  if constexpr (is_optional_v<T>) {
    if (!value || value->is_null()) {
      out = T{};
      return true;
    }
    std::string reason;
    auto inner = convert<typename T::value_type>(*value, reason);
    if (!inner) {
      error = invalid_args(key, cmd, reason);
      return false;
    }
    out = T{std::move(*inner)};
    return true;
  } else {
    if (!value) {
      error = invalid_args(key, cmd, "command " + cmd + " missing required key " + key);
      return false;
    }
    std::string reason;
    out = convert<T>(*value, reason);
    if (!out) {
      error = invalid_args(key, cmd, reason);
      return false;
    }
    return true;
  }
}

template <class F, class... T>
CommandSpec command(std::string name, Mode mode, F body, Arg<T>... args) {
  std::array<const char*, sizeof...(T)> keys{args.key...};
  return CommandSpec{
      name, mode,
      [name, body, keys](CommandContext& ctx, const host::Json& json) -> Answer {
        std::tuple<std::optional<T>...> values;
        std::string error;
        bool ok = [&]<size_t... I>(std::index_sequence<I...>) {
          return (take_arg(json, name, keys[I], std::get<I>(values), error) && ...);
        }(std::index_sequence_for<T...>{});
        if (!ok) return host::fail(error);
        return std::apply([&](auto&... v) -> Answer { return body(ctx, std::move(*v)...); }, values);
      },
      {ArgSpec{args.key, json_type_name<T>(), is_optional_v<T>}...}};
}

}  // namespace pelmoran
