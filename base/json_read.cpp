#include "base/json_read.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace qv20 {
namespace {

// Numbers are scanned as long doubles, so that one beyond a double's range still reaches the
// handler, which decides what it reads as.
using WideJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                      std::uint64_t, long double>;

// The text's characters, counting how many the parser has taken: a bracket's position names
// where a nesting went too deep.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*taken_;
        return *this;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

  private:
    const char* at_;
    std::size_t* taken_;
};

// Builds the value from the parser's events with a stack of its own, refusing the bracket that
// opens one level too many.
class BoundedBuilder : public nlohmann::json_sax<WideJson> {
  public:
    BoundedBuilder(const std::size_t& taken, BeyondDouble beyond_double)
        : taken_(taken), beyond_double_(beyond_double) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t& text) override {
        if (value > DBL_MAX || value < -DBL_MAX) {
            if (beyond_double_ == BeyondDouble::refused) {
                return fail("number out of range: " + text, true);
            }
            return add(value < 0 ? -1e308 : 1e308);
        }
        // Read again as a double, so that it rounds as the double it is and not twice.
        return add(std::strtod(text.c_str(), nullptr));
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& /*value*/) override { return fail("binary value", false); }
    bool start_object(std::size_t /*elements*/) override { return open(nlohmann::json::object()); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t /*elements*/) override { return open(nlohmann::json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t byte, const std::string& /*token*/,
                     const nlohmann::detail::exception& error) override {
        // 406: a number beyond even a long double's range.
        return fail(error.what(), error.id == 406, byte);
    }

    nlohmann::json take() { return std::move(root_); }
    const std::string& error() const { return error_; }
    std::size_t error_byte() const { return error_byte_; }
    bool error_out_of_range() const { return error_out_of_range_; }

  private:
    template <typename Value>
    bool add(Value&& value) {
        place(nlohmann::json(std::forward<Value>(value)));
        return true;
    }

    nlohmann::json& place(nlohmann::json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return root_;
        }
        nlohmann::json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return parent.back();
        }
        nlohmann::json& slot = parent[key_];
        slot = std::move(value);
        return slot;
    }

    bool open(nlohmann::json empty) {
        if (open_.size() >= MAX_JSON_DEPTH) {
            return fail("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) +
                            " levels at byte " + std::to_string(taken_),
                        false, taken_);
        }
        open_.push_back(&place(std::move(empty)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    bool fail(const std::string& what, bool out_of_range, std::size_t byte = 0) {
        error_ = what;
        error_out_of_range_ = out_of_range;
        error_byte_ = byte != 0 ? byte : taken_;
        return false;
    }

    const std::size_t& taken_;
    const BeyondDouble beyond_double_;
    nlohmann::json root_;
    std::vector<nlohmann::json*> open_;
    std::string key_;
    std::string error_;
    std::size_t error_byte_ = 0;
    bool error_out_of_range_ = false;
};

}  // namespace

nlohmann::json read_json(std::string_view text, BeyondDouble beyond_double) {
    // The parser takes a NUL byte for the end of the text and would read what comes before it
    // as the whole file; JSON text holds none, not even in a string.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        throw JsonError("parse error at byte " + std::to_string(nul + 1) +
                            ": a NUL byte, which JSON text cannot hold",
                        nul + 1, false);
    }
    std::size_t taken = 0;
    BoundedBuilder builder(taken, beyond_double);
    const CountingIterator first(text.data(), &taken);
    const CountingIterator last(text.data() + text.size(), &taken);
    if (!WideJson::sax_parse(first, last, &builder)) {
        throw JsonError(builder.error(), builder.error_byte(), builder.error_out_of_range());
    }
    return builder.take();
}

}  // namespace qv20
