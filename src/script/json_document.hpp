#pragma once
// One JSON value (the root) with reads and edits addressed by paths such as "data[0].isexpire".
// Every text going in or out is code page 936. A path is a member name followed by steps, each
// "." and a member name or "[" a decimal index "]". An operation that fails gives its failure value
// (an empty text, 0, false, no change) and never throws. Copies share one document.

#include <memory>
#include <string_view>
#include <vector>

#include "text/text.hpp"

namespace upm::script {

// Results of JsonDocument::type_of.
inline constexpr int kJsonNull = 0;  // null, or the last step names nothing
inline constexpr int kJsonBool = 1;
inline constexpr int kJsonNumber = 2;
inline constexpr int kJsonObject = 4;
inline constexpr int kJsonArray = 5;
inline constexpr int kJsonText = 6;
inline constexpr int kJsonInvalid = -1;  // the path cannot be followed

class JsonDocument {
public:
    struct Engine;

    // The root starts as an empty object.
    JsonDocument();
    // A copy reads and changes the same document as its source.
    JsonDocument(const JsonDocument& other) noexcept;
    JsonDocument& operator=(const JsonDocument& other) noexcept;
    ~JsonDocument();

    // Starts a fresh document of its own (root: an empty object); copies keep the old one.
    void init_engine();
    // A fresh document from the text; true when the root is neither null nor absent.
    bool parse(std::string_view text);
    Text to_text() const;

    void set_text(std::string_view path, std::string_view value, bool is_json = false);
    void set_json(std::string_view path, std::string_view json);
    // Stores the number as "%.13g" writes it (13 significant digits at most).
    void set_number(std::string_view path, double number);
    // true is -1, false 0; a text that spells a number gives it; anything else 0.
    double get_number(std::string_view path) const;
    Text get_json(std::string_view path) const;
    // Numbers in "%.13g" form (exponent of three digits at least), true -1, false 0.
    Text get_text(std::string_view path, bool as_json = false) const;
    // An independent document holding a copy of the value; its root is null when there is none.
    JsonDocument get_object(std::string_view path) const;
    // Elements of an array, members of an object (never "toJSONString" or "parseJSON"); else 0.
    int get_count(std::string_view path = {}) const;

    void push(std::string_view value, std::string_view path = {}, bool is_json = false);
    JsonDocument get_element_object(int index, std::string_view path = {}) const;
    Text get_element_text(int index, std::string_view path = {}, bool as_json = false) const;
    void set_element(int index, std::string_view value, bool is_json = false);
    // Like splice(index, 1) on a root array: a negative index counts from the end.
    void remove_element(int index);
    void delete_member(std::string_view path);
    // kind 0 or 4: an empty object; 5: an empty array; any other kind changes nothing.
    void new_root(int kind);
    void set_root(std::string_view value, bool is_json = false);
    bool has_value(std::string_view path) const;
    // Replaces the list with the member names (an array: its indexes); returns their number.
    int member_names(std::vector<Text>& list, std::string_view path = {}) const;
    int type_of(std::string_view path = {}) const;
    // The root becomes an empty object.
    void clear();

private:
    std::shared_ptr<Engine> engine_;
};

}  // namespace upm::script
