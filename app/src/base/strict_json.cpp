#include "base/strict_json.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pelmoran {

namespace {

// Builds the value from nlohmann's stream of parse events, finding the keys
// of a wide object through an index of its own.
class Builder {
 public:
  explicit Builder(const JsonReading& how) : how_(how) {}

  JsonRead read;
  bool refused = false;  // a key given twice where that is an error

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
  bool string(std::string& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool key(std::string& k) {
    if (skipping_ == 0) key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  using Members = Json::object_t::Container;  // the vector under the ordered object

  // Small objects are searched in order; wider ones through an index: an
  // open-addressed table of member positions (plus one; 0 is a free slot),
  // at most half full.
  static constexpr size_t kIndexFrom = 16;
  struct Open {
    Json* value;
    std::vector<uint32_t> slots;
  };

  static size_t hash_of(const std::string& key) { return std::hash<std::string_view>()(key); }

  // The slot of `key`: its member's, or the free one where it would go.
  static uint32_t& slot_of(Open& top, const Members& members, const std::string& key) {
    const size_t mask = top.slots.size() - 1;
    for (size_t at = hash_of(key) & mask;; at = (at + 1) & mask) {
      uint32_t& slot = top.slots[at];
      if (slot == 0 || members[slot - 1].first == key) return slot;
    }
  }

  static void index_anew(Open& top, const Members& members) {
    size_t size = 64;
    while (size < members.size() * 2) size *= 2;
    top.slots.assign(size, 0);
    for (size_t i = 0; i < members.size(); ++i) slot_of(top, members, members[i].first) = static_cast<uint32_t>(i + 1);
  }

  std::optional<size_t> find(Open& top, const Members& members, const std::string& key) {
    if (!top.slots.empty()) {
      const uint32_t slot = slot_of(top, members, key);
      if (slot == 0) return std::nullopt;
      return slot - 1;
    }
    for (size_t i = 0; i < members.size(); ++i) {
      if (members[i].first == key) return i;
    }
    return std::nullopt;
  }

  // Places a value where the open container takes the next one; where it went.
  Json* place(Json&& value) {
    if (stack_.empty()) {
      read.value = std::move(value);
      return &read.value;
    }
    Open& top = stack_.back();
    if (top.value->is_array()) {
      auto& items = top.value->get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = static_cast<Members&>(top.value->get_ref<Json::object_t&>());
    if (auto at = find(top, members, key_)) {
      if (how_.unique_keys_at && static_cast<int>(stack_.size()) - 1 == *how_.unique_keys_at) {
        refused = true;
        return nullptr;
      }
      members[*at].second = std::move(value);
      return &members[*at].second;
    }
    if (members.size() >= UINT32_MAX - 1) return nullptr;  // past what the index counts
    members.emplace_back(std::move(key_), std::move(value));
    if (members.size() * 2 > top.slots.size() && members.size() >= kIndexFrom) {
      index_anew(top, members);
    } else if (!top.slots.empty()) {
      slot_of(top, members, members.back().first) = static_cast<uint32_t>(members.size());
    }
    return &members.back().second;
  }

  bool put(Json&& value) {
    if (skipping_ > 0) return true;
    return place(std::move(value)) != nullptr;
  }

  bool open(Json::value_t type) {
    if (skipping_ > 0 || (how_.max_nesting && static_cast<int>(stack_.size()) >= *how_.max_nesting)) {
      read.too_deep = true;
      ++skipping_;
      return true;
    }
    Json* placed = place(Json(type));
    if (!placed) return false;
    stack_.push_back(Open{placed, {}});
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      --skipping_;
    } else {
      stack_.pop_back();
    }
    return true;
  }

  const JsonReading& how_;
  std::vector<Open> stack_;
  std::string key_;     // of the next member of the open object
  size_t skipping_ = 0;  // containers open inside one being left out
};

}  // namespace

std::optional<JsonRead> read_json(std::string_view text, const JsonReading& how) {
  Builder builder(how);
  try {
    if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true) || builder.refused) return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return std::move(builder.read);
}

std::optional<Json> parse_records(const std::string& text, int record_depth) {
  auto read = read_json(text, JsonReading{record_depth, std::nullopt});
  if (!read) return std::nullopt;
  return std::move(read->value);
}

}  // namespace pelmoran
