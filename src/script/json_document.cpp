/*
 * Keeps one JSON tree in an engine that copies of a document share, and reads or edits it by path.
 * A read finds its place with locate and turns the value into code page 936 text, a number or a
 * separate document. An edit prepares its steps and its new value first, then takes the tree from
 * Engine::editable and passes it to assign or erase. Work that can throw runs under guarded, so an
 * exception ends as the operation's failure value. Replacing the root inside the engine shows in
 * the copies, whereas parse and init_engine move this object to an engine of its own.
 */
#include "script/json_document.hpp"

#include <algorithm>
#include <boost/json/monotonic_resource.hpp>
#include <cmath>
#include <memory>

#include "script/code_page.hpp"
#include "script/exception_guard.hpp"
#include "script/json_number.hpp"
#include "script/json_path.hpp"
#include "script/json_reader.hpp"
#include "script/json_text_form.hpp"
#include "script/json_value.hpp"
#include "text/ascii_runs.hpp"

namespace upm::script {

namespace json = boost::json;

// The state that copies of a document share. While arena is set, the tree's memory belongs to it;
// when arena is null, the tree is on the heap and can be edited in place. The two members have to
// change together, which put_root takes care of.
struct JsonDocument::Engine {
    // A parsed tree lives in this arena until the first edit: documents are mostly parsed and
    // read, and a tree in one arena is built faster and freed at once. An arena never frees what
    // an edit replaces, so edits happen on a heap copy. Declared first, so it outlives the tree.
    std::unique_ptr<json::monotonic_resource> arena;
    json::value root = json::object();

    // The tree, moved to the heap if it is still in the arena; call it before changing the tree.
    json::value& editable() {
        // The default storage pointer makes this a deep copy on the heap, after which put_root
        // drops the arena. Pointers into the old tree are invalid from then on, so call this
        // before resolving a path for an edit.
        if (arena) put_root(json::value(root, json::storage_ptr()));
        return root;
    }

    // The root becomes the value, kept in the storage it has (an assignment would copy it into
    // the old root's); the arena is replaced by the one the value lives in, if any.
    void put_root(json::value value, std::unique_ptr<json::monotonic_resource> value_arena = nullptr) noexcept {
        // The old tree is destroyed while its arena still exists, and the arena is released last.
        // Replacing the arena first would free memory that the old tree still refers to.
        std::destroy_at(&root);
        std::construct_at(&root, std::move(value));
        arena = std::move(value_arena);
    }
};

namespace {

// The script runtime adds these two enumerable methods to every object, so they are never
// counted or listed as members.
bool is_runtime_method(std::string_view name) { return name == "toJSONString" || name == "parseJSON"; }

// The steps of a path, converted to UTF-8 because the tree keeps its member names in UTF-8.
// Without a value the path did not split, and the edits then change nothing.
std::optional<std::vector<PathStep>> steps_of(std::string_view path) { return split_path(to_utf8(path)); }

// The value at the path; an empty path means the root only where allowed.
Place locate(JsonDocument::Engine* engine, json::value& root, std::string_view path, bool empty_is_root) {
    if (!engine) return {};
    // Reads of one value (get_number, get_json, get_text, get_object, has_value) refuse the empty
    // path; get_count, member_names, type_of and the element reads take it as the root. The
    // pointer in the result leads into the tree and lasts only until the next edit.
    if (path.empty()) return empty_is_root ? Place{Reach::found, &root} : Place{};
    // ASCII is the same in both encodings, so the usual path needs no converted copy.
    if (text::is_ascii(path)) return resolve(root, path);
    return resolve(root, std::string_view(to_utf8(path)));
}

// The value a JSON text denotes, or the text itself as a string value.
std::optional<json::value> value_of(std::string_view value, bool is_json) {
    // Plain text always gives a string value, even when it looks like a number. JSON text that
    // does not read gives no value, and the callers then leave the tree alone.
    if (!is_json) return json::value(json::string(to_utf8(value)));
    return read_json(to_utf8(value), Utf8::valid);
}

// The text a value converts to outside the JSON text form.
Text plain_text(const json::value& value, bool numbers_as_g13) {
    // Numbers are matched as double_ only. A value of one of Boost's integer kinds would reach the
    // default and give an empty text, so code that puts numbers into the tree has to store
    // doubles, as set_number does.
    switch (value.kind()) {
    case json::kind::string: return to_gbk(value.get_string());
    case json::kind::double_:
        return numbers_as_g13 ? Text(windows_g13_text(value.get_double()))
                              : Text(ecmascript_number_text(value.get_double()));
    case json::kind::bool_: return value.get_bool() ? "-1" : "0";
    case json::kind::array:
    case json::kind::object: return to_gbk(json_text(value));
    default: return {};
    }
}

// A copy made as json2 would make it: through the JSON text form, so a place without a value
// becomes null and a non-finite number null. Null when nothing is there or the text does not read.
json::value copy_through_text(const Place& place) {
    if (place.reach != Reach::found) return nullptr;
    // Going through text leaves the copy with no tie to the source tree or its arena, so it can
    // become the root of another document.
    auto copy = read_json(json_text(*place.value));
    return copy ? std::move(*copy) : json::value(nullptr);
}

// Holes are left out, so the result can be smaller than the array's size and is no upper bound for
// indexes: three elements of which one is a hole count as 2. Values that are neither object nor
// array count 0.
int count_of(const json::value& value) {
    int count = 0;
    if (const auto* object = value.if_object()) {
        for (const auto& member : *object)
            if (!is_hole(member.value()) && !is_runtime_method(member.key())) ++count;
    } else if (const auto* array = value.if_array()) {
        for (const auto& element : *array)
            if (!is_hole(element)) ++count;
    }
    return count;
}

}  // namespace

// A failed allocation does not throw here but leaves engine_ null, which is why the operations
// test engine_ before using it.
JsonDocument::JsonDocument() { init_engine(); }

JsonDocument::JsonDocument(const JsonDocument& other) noexcept = default;
JsonDocument& JsonDocument::operator=(const JsonDocument& other) noexcept = default;
JsonDocument::~JsonDocument() = default;

void JsonDocument::init_engine() {
    // On failure the pointer is cleared, so this object does not stay attached to the document it
    // shared before.
    guarded([&] { engine_ = std::make_shared<Engine>(); }, [&] { engine_.reset(); });
}

bool JsonDocument::parse(std::string_view text) {
    return guarded(
        [&] {
            if (!engine_) return false;
            // A new engine, not a new root in the old one, lets copies keep their tree. The root
            // becomes null before the text is looked at, so an unreadable text leaves null and not
            // the engine's initial empty object.
            engine_ = std::make_shared<Engine>();
            engine_->put_root(nullptr);
            // A NUL would end the text early on the way through the code page conversion.
            if (text.find('\0') != std::string_view::npos) return false;
            const std::string utf8 = to_utf8(text);
            // The text's length is only a first guess at the tree's size; the resource takes
            // further blocks when it runs out.
            auto arena = std::make_unique<json::monotonic_resource>(utf8.size());
            // A storage pointer made from a raw pointer does not own the arena, so the arena has
            // to be handed over together with the value. If the text does not read, the unused
            // arena is freed at the end of this scope.
            if (auto value = read_json(utf8, Utf8::valid, json::storage_ptr(arena.get())))
                engine_->put_root(std::move(*value), std::move(arena));
            // The valid text "null" also gives false, so the result does not tell it from a text
            // that failed to read.
            return !engine_->root.is_null();
        },
        [&] {
            if (engine_) engine_->put_root(nullptr);
            return false;
        });
}

Text JsonDocument::to_text() const {
    return guarded([&] { return engine_ ? to_gbk(json_text(engine_->root)) : Text(); }, Text());
}

void JsonDocument::set_text(std::string_view path, std::string_view value, bool is_json) {
    // Empty JSON text stands for an empty object here. With is_json false, an empty value is
    // stored as an empty string.
    if (is_json && value.empty()) value = "{}";
    guarded([&] {
        auto steps = steps_of(path);
        auto stored = value_of(value, is_json);
        // Path and value are both ready before editable is called, so a bad one costs no copy of
        // an arena tree and changes nothing.
        if (engine_ && steps && stored) assign(engine_->editable(), *steps, std::move(*stored));
    });
}

void JsonDocument::set_json(std::string_view path, std::string_view json_text_value) {
    // Differs from set_text with is_json, which would store an empty object for an empty text.
    if (json_text_value.empty()) return;
    set_text(path, json_text_value, true);
}

void JsonDocument::set_number(std::string_view path, double number) {
    // The number is written into the script as "%.13g" text; an infinity's text does not read.
    if (!std::isfinite(number)) return;
    guarded([&] {
        auto steps = steps_of(path);
        // Rounding comes before storing, so 0.30000000000000004 is kept as 0.3 and later reads in
        // any form give 0.3.
        if (engine_ && steps) assign(engine_->editable(), *steps, json::value(round_to_13_digits(number)));
    });
}

double JsonDocument::get_number(std::string_view path) const {
    return guarded(
        [&]() -> double {
            if (!engine_) return 0;
            Place place = locate(engine_.get(), engine_->root, path, false);
            if (place.reach != Reach::found) return 0;
            const json::value& value = *place.value;
            if (value.is_double()) return value.get_double();
            if (value.is_bool()) return value.get_bool() ? -1 : 0;
            // The whole string has to spell a number: " 12 " gives 12 and "12a" gives 0. to_gbk
            // ends at the first NUL, so what follows one is not looked at.
            if (value.is_string()) return spelled_number(to_gbk(value.get_string())).value_or(0);
            return 0;
        },
        0.0);
}

Text JsonDocument::get_json(std::string_view path) const {
    return guarded(
        [&]() -> Text {
            if (!engine_) return {};
            Place place = locate(engine_.get(), engine_->root, path, false);
            if (place.reach != Reach::found) return {};
            return to_gbk(json_text(*place.value));
        },
        Text());
}

Text JsonDocument::get_text(std::string_view path, bool as_json) const {
    if (as_json) return get_json(path);
    return guarded(
        [&]() -> Text {
            if (!engine_) return {};
            Place place = locate(engine_.get(), engine_->root, path, false);
            if (place.reach != Reach::found) return {};
            return plain_text(*place.value, true);
        },
        Text());
}

JsonDocument JsonDocument::get_object(std::string_view path) const {
    JsonDocument document;
    guarded(
        [&] {
            // The new document may have failed to get its engine; it is then returned as it is,
            // and its operations give their failure values.
            if (!engine_ || !document.engine_) return;
            document.engine_->put_root(copy_through_text(locate(engine_.get(), engine_->root, path, false)));
        },
        [&] {
            // A copy that throws midway ends with a null root, like a value that is not there, and
            // not with the empty object the constructor made.
            if (document.engine_) document.engine_->put_root(nullptr);
        });
    return document;
}

int JsonDocument::get_count(std::string_view path) const {
    return guarded(
        [&] {
            if (!engine_) return 0;
            Place place = locate(engine_.get(), engine_->root, path, true);
            return place.reach == Reach::found ? count_of(*place.value) : 0;
        },
        0);
}

void JsonDocument::push(std::string_view value, std::string_view path, bool is_json) {
    guarded([&] {
        if (!engine_) return;
        auto stored = value_of(value, is_json);
        if (!stored) return;
        // This may replace the whole tree, so it has to come before resolve below; a place found
        // earlier would point into the destroyed one.
        json::value& root = engine_->editable();
        if (path.empty()) {
            // A root of another kind is replaced, so pushing onto an object drops its members and
            // leaves an array of one element.
            if (!root.is_array()) root = json::array();
            root.get_array().push_back(std::move(*stored));
            return;
        }
        auto steps = steps_of(path);
        if (!steps) return;
        Place place = resolve(root, *steps);
        if (place.reach == Reach::found && place.value->is_array()) {
            place.value->get_array().push_back(std::move(*stored));
            return;
        }
        // Reached when the path leads to no array: a new array holding just this value is assigned
        // there, in place of whatever value the path named.
        json::array fresh;
        fresh.push_back(std::move(*stored));
        assign(root, *steps, std::move(fresh));
    });
}

JsonDocument JsonDocument::get_element_object(int index, std::string_view path) const {
    JsonDocument document;
    guarded(
        [&] {
            if (!engine_ || !document.engine_) return;
            Place holder = locate(engine_.get(), engine_->root, path, true);
            // When the holder is not found, the result keeps the empty object from its
            // constructor. When the holder is there but the element is not, copy_through_text
            // gives a null root.
            if (holder.reach != Reach::found) return;
            document.engine_->put_root(copy_through_text(follow(*holder.value, index_step(index))));
        },
        [&] {
            if (document.engine_) document.engine_->put_root(nullptr);
        });
    return document;
}

Text JsonDocument::get_element_text(int index, std::string_view path, bool as_json) const {
    return guarded(
        [&]() -> Text {
            if (!engine_) return {};
            Place holder = locate(engine_.get(), engine_->root, path, true);
            if (holder.reach != Reach::found) return {};
            Place place = follow(*holder.value, index_step(index));
            if (place.reach != Reach::found) return {};
            // Numbers take the ECMAScript form here, unlike in get_text: 123456789012345 comes out
            // unchanged, while get_text gives "1.234567890123e+014".
            return as_json ? to_gbk(json_text(*place.value)) : plain_text(*place.value, false);
        },
        Text());
}

void JsonDocument::set_element(int index, std::string_view value, bool is_json) {
    guarded([&] {
        if (!engine_) return;
        auto stored = value_of(value, is_json);
        const PathStep step = index_step(index);
        // The single step applies to the root itself. The span only refers to the local step,
        // which therefore has to outlive the call.
        if (stored) assign(engine_->editable(), std::span(&step, 1), std::move(*stored));
    });
}

void JsonDocument::remove_element(int index) {
    guarded([&] {
        if (!engine_ || !engine_->root.is_array()) return;
        json::array& array = engine_->editable().get_array();
        const auto size = static_cast<long long>(array.size());
        // The sum is signed, so it can fall below zero and be clamped. With three elements, -1
        // gives 2, -5 gives 0 and removes the first element, and 7 gives 3, which the next test
        // rejects. An empty array is left as it is for every index.
        long long start = index < 0 ? std::max(size + index, 0LL) : std::min<long long>(index, size);
        if (start < size) array.erase(array.begin() + start);
    });
}

void JsonDocument::delete_member(std::string_view path) {
    guarded([&] {
        auto steps = steps_of(path);
        if (engine_ && steps) erase(engine_->editable(), *steps);
    });
}

// Works inside the shared engine, so copies get the new root too.
void JsonDocument::new_root(int kind) {
    guarded([&] {
        if (!engine_) return;
        if (kind == kJsonNull || kind == kJsonObject)
            engine_->put_root(json::object());
        else if (kind == kJsonArray)
            engine_->put_root(json::array());
    });
}

void JsonDocument::set_root(std::string_view value, bool is_json) {
    guarded([&] {
        if (!engine_) return;
        // The old root stays when JSON text does not read. An empty JSON text goes to the reader
        // as it is, without the empty object that set_text puts in its place.
        if (auto stored = value_of(value, is_json)) engine_->put_root(std::move(*stored));
    });
}

bool JsonDocument::has_value(std::string_view path) const {
    return guarded(
        [&] {
            if (!engine_) return false;
            Place place = locate(engine_.get(), engine_->root, path, false);
            // A stored null counts as no value, while false, 0 and an empty string count as
            // values.
            return place.reach == Reach::found && !place.value->is_null();
        },
        false);
}

int JsonDocument::member_names(std::vector<Text>& list, std::string_view path) const {
    return guarded(
        [&] {
            // The names are gathered aside and moved into the list last, so the path may even
            // refer to a text held in that list.
            std::vector<Text> names;
            Place place = engine_ ? locate(engine_.get(), engine_->root, path, true) : Place{};
            if (place.reach == Reach::found) {
                if (const auto* object = place.value->if_object()) {
                    for (const auto& member : *object)
                        if (!is_hole(member.value()) && !is_runtime_method(member.key()))
                            names.push_back(to_gbk(member.key()));
                } else if (const auto* array = place.value->if_array()) {
                    // Indexes keep their real positions: with a hole at 1, an array of three gives
                    // "0" and "2". The filters match those of count_of, so the number returned
                    // agrees with get_count.
                    for (std::size_t i = 0; i < array->size(); ++i)
                        if (!is_hole((*array)[i])) names.push_back(std::to_string(i));
                }
            }
            list = std::move(names);
            return static_cast<int>(list.size());
        },
        [&] {
            list.clear();
            return 0;
        });
}

int JsonDocument::type_of(std::string_view path) const {
    return guarded(
        [&] {
            if (!engine_) return kJsonInvalid;
            Place place = locate(engine_.get(), engine_->root, path, true);
            if (place.reach == Reach::failed) return kJsonInvalid;
            // Missing gives the same result as a stored null, so kJsonNull does not prove that the
            // member exists.
            if (place.reach == Reach::missing) return kJsonNull;
            switch (place.value->kind()) {
            case json::kind::null: return kJsonNull;
            case json::kind::bool_: return kJsonBool;
            case json::kind::double_: return kJsonNumber;
            case json::kind::string: return kJsonText;
            case json::kind::array: return kJsonArray;
            case json::kind::object: return kJsonObject;
            default: return kJsonNull;
            }
        },
        kJsonInvalid);
}

void JsonDocument::clear() {
    guarded([&] {
        // The engine is kept, so copies become empty as well; init_engine is the call that
        // detaches this object from them.
        if (engine_) engine_->put_root(json::object());
    });
}

}  // namespace upm::script
