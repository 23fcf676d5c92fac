/*
 * Pins how JsonDocument changes: stores, pushes, removals, new roots and the extraction of parts.
 * The table tests hand each case to run, which parses a starting text, applies one edit and
 * compares the whole text form, so a change to any other member fails the case as well. Refused
 * edits give no error in these tests; they show only as a document that stays the same. The
 * remaining tests call the document directly, where the text form cannot show the difference.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/json_document.hpp"

namespace upm::script {
namespace {

struct EditCase {
    const char* name;
    const char* start;
    std::function<void(JsonDocument&)> edit;
    const char* after;
};

// A fresh document for each case keeps edits from leaking into the next. The ASSERT leaves only
// this function, so the other cases still run. A start of null cannot be used, since parse reports
// false for it.
void run(const EditCase& c) {
    SCOPED_TRACE(c.name);
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(c.start));
    c.edit(doc);
    EXPECT_EQ(doc.to_text(), c.after);
}

// Written without blanks, so that it comes back from to_text byte for byte and can also serve as
// the expected result of a refused edit.
constexpr const char* kStart = R"({"a":1,"b":{"c":2},"arr":[1,2,3],"s":"t","nul":null})";

// A store creates the last step of its path but not the holder before it: b.z is added because b
// is an object, while q.r, nul.r and s.r store nothing.
TEST(JsonDocumentEdit, StoresValues) {
    // Storing at arr[3] in a one-element array fills places 1 and 2, which are written as null. On
    // an object the index is read as a number first, so o[007] names the member 7. An empty JSON
    // value differs by call: set_text stores an empty object, set_json stores nothing.
    const EditCase cases[] = {
        {"text replaces in place", kStart, [](JsonDocument& d) { d.set_text("a", "x"); },
         R"({"a":"x","b":{"c":2},"arr":[1,2,3],"s":"t","nul":null})"},
        {"new member goes last", kStart, [](JsonDocument& d) { d.set_text("b.z", "\xd6\xd0"); },
         "{\"a\":1,\"b\":{\"c\":2,\"z\":\"\xd6\xd0\"},\"arr\":[1,2,3],\"s\":\"t\",\"nul\":null}"},
        {"json value", kStart, [](JsonDocument& d) { d.set_text("b.c", R"([1,{"k":null}])", true); },
         R"({"a":1,"b":{"c":[1,{"k":null}]},"arr":[1,2,3],"s":"t","nul":null})"},
        {"empty json value is an empty object", kStart, [](JsonDocument& d) { d.set_text("a", "", true); },
         R"({"a":{},"b":{"c":2},"arr":[1,2,3],"s":"t","nul":null})"},
        {"bad json value stores nothing", kStart, [](JsonDocument& d) { d.set_text("a", "{x", true); }, kStart},
        {"holder missing", kStart, [](JsonDocument& d) { d.set_text("q.r", "x"); }, kStart},
        {"holder null", kStart, [](JsonDocument& d) { d.set_text("nul.r", "x"); }, kStart},
        {"holder a text", kStart, [](JsonDocument& d) { d.set_text("s.r", "x"); }, kStart},
        {"empty path", kStart, [](JsonDocument& d) { d.set_text("", "x"); }, kStart},
        {"array extended with places without value", R"({"arr":[1]})",
         [](JsonDocument& d) { d.set_text("arr[3]", "x"); }, R"({"arr":[1,null,null,"x"]})"},
        {"far index refused", R"({"arr":[1]})", [](JsonDocument& d) { d.set_text("arr[2000000000]", "x"); },
         R"({"arr":[1]})"},
        {"index on an object names a member", R"({"o":{}})", [](JsonDocument& d) { d.set_text("o[007]", "x"); },
         R"({"o":{"7":"x"}})"},
        {"set_json", kStart, [](JsonDocument& d) { d.set_json("a", "[true]"); },
         R"({"a":[true],"b":{"c":2},"arr":[1,2,3],"s":"t","nul":null})"},
        {"set_json empty", kStart, [](JsonDocument& d) { d.set_json("a", ""); }, kStart},
        {"set_json bad", kStart, [](JsonDocument& d) { d.set_json("a", "[1,"); }, kStart},
        {"set_number keeps 13 digits", R"({})", [](JsonDocument& d) { d.set_number("n", 0.1234567890123456); },
         R"({"n":0.1234567890123})"},
        {"set_number infinity stores nothing", R"({"n":1})", [](JsonDocument& d) { d.set_number("n", 1.0 / 0.0); },
         R"({"n":1})"},
    };
    for (const auto& c : cases) run(c);
}

// A push onto anything but an array replaces the target with a new array holding just the pushed
// value, so the old content of b, or of the whole root for an empty path, is lost. Bad JSON is
// refused before that happens.
TEST(JsonDocumentEdit, PushRemoveDelete) {
    // A negative index to remove_element counts from the end and stops at the start: of three
    // elements, -1 removes the third and -10 the first. In contrast, set_element ignores a
    // negative index on an array. On an object it stores under the index as a name, and
    // remove_element does nothing.
    const EditCase cases[] = {
        {"push onto an object makes a one-element array", kStart, [](JsonDocument& d) { d.push("x", "b"); },
         R"({"a":1,"b":["x"],"arr":[1,2,3],"s":"t","nul":null})"},
        {"push json", R"({"arr":[1]})", [](JsonDocument& d) { d.push("{\"k\":2}", "arr", true); },
         R"({"arr":[1,{"k":2}]})"},
        {"push onto a missing member", R"({})", [](JsonDocument& d) { d.push("x", "list"); }, R"({"list":["x"]})"},
        {"push onto the root", R"({"a":1})", [](JsonDocument& d) { d.push("5", "", true); }, "[5]"},
        {"push bad json changes nothing", R"({"a":1})", [](JsonDocument& d) { d.push("[", "a", true); }, R"({"a":1})"},
        {"remove past the end", "[1,2,3]", [](JsonDocument& d) { d.remove_element(3); }, "[1,2,3]"},
        {"remove the last with -1", "[1,2,3]", [](JsonDocument& d) { d.remove_element(-1); }, "[1,2]"},
        {"remove the first", "[1,2,3]", [](JsonDocument& d) { d.remove_element(0); }, "[2,3]"},
        {"remove far back counts from the start", "[1,2,3]", [](JsonDocument& d) { d.remove_element(-10); }, "[2,3]"},
        {"remove on an object root", R"({"0":1})", [](JsonDocument& d) { d.remove_element(0); }, R"({"0":1})"},
        {"delete keeps the order", kStart, [](JsonDocument& d) { d.delete_member("a"); },
         R"({"b":{"c":2},"arr":[1,2,3],"s":"t","nul":null})"},
        {"delete an element leaves its place", R"({"arr":[1,2,3]})", [](JsonDocument& d) { d.delete_member("arr[1]"); },
         R"({"arr":[1,null,3]})"},
        {"delete a missing member", kStart, [](JsonDocument& d) { d.delete_member("q.r"); }, kStart},
        {"set_element on an array", "[1,2]", [](JsonDocument& d) { d.set_element(3, "y"); }, R"([1,2,null,"y"])"},
        {"set_element json", "[1,2]", [](JsonDocument& d) { d.set_element(0, "null", true); }, "[null,2]"},
        {"set_element on an object", R"({"a":1})", [](JsonDocument& d) { d.set_element(2, "v"); },
         R"({"a":1,"2":"v"})"},
        {"set_element negative on an array", "[1]", [](JsonDocument& d) { d.set_element(-1, "v"); }, "[1]"},
    };
    for (const auto& c : cases) run(c);
}

// Our arrays are not sparse: a store fills the places before it, up to 65,536 of them.
TEST(JsonDocumentEdit, SetElementExtendsAtMost65536PlacesPastTheEnd) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse("[1,2]"));
    // Index 65,538 on two elements leaves places 2 to 65,537 to fill, exactly 65,536 of them.
    doc.set_element(2 + 65'536, "y");
    EXPECT_EQ(doc.get_text("[65538]"), "y");
    // The filled places hold no value and are not counted: 1, 2 and y remain.
    EXPECT_EQ(doc.get_count(), 3);
    // Each filled place is written as null and a comma, 5 characters, so the total is 5 + 327,680
    // + 4 = 327,689.
    EXPECT_EQ(doc.to_text().size(), std::string("[1,2,").size() + 65'536 * 5 + std::string("\"y\"]").size());
    ASSERT_TRUE(doc.parse("[1,2]"));
    // One place more than the limit refuses the whole store; the array is not extended part of the
    // way.
    doc.set_element(2 + 65'537, "y");
    EXPECT_EQ(doc.to_text(), "[1,2]");
}

// In new_root, 5 makes an array, 0 and 4 make an object, and 3 changes nothing. A root set as
// plain text becomes a JSON string with its quotes escaped, and bad JSON keeps the old root.
TEST(JsonDocumentEdit, Roots) {
    const EditCase cases[] = {
        {"kind 3 leaves the root", "[1]", [](JsonDocument& d) { d.new_root(3); }, "[1]"},
        {"kind 0", "[1]", [](JsonDocument& d) { d.new_root(0); }, "{}"},
        {"kind 4", "[1]", [](JsonDocument& d) { d.new_root(4); }, "{}"},
        {"kind 5", R"({"a":1})", [](JsonDocument& d) { d.new_root(5); }, "[]"},
        {"set_root text", "[1]", [](JsonDocument& d) { d.set_root("a\"b"); }, R"("a\"b")"},
        {"set_root json", "[1]", [](JsonDocument& d) { d.set_root(R"({"k":[]})", true); }, R"({"k":[]})"},
        {"set_root bad json", "[1]", [](JsonDocument& d) { d.set_root("{", true); }, "[1]"},
        {"clear", "[1]", [](JsonDocument& d) { d.clear(); }, "{}"},
    };
    for (const auto& c : cases) run(c);
}

// A deleted element leaves a place without value, which to_text writes as null just like a stored
// null. The difference shows elsewhere: counts and names pass over the place, and get_json gives
// an empty text for it. The remaining elements keep their indexes, here 0 and 2.
TEST(JsonDocumentEdit, PlacesWithoutValueAreSkippedByCountsAndNames) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(R"({"arr":[1,2,3]})"));
    doc.delete_member("arr[1]");
    EXPECT_EQ(doc.get_count("arr"), 2);
    std::vector<Text> names;
    EXPECT_EQ(doc.member_names(names, "arr"), 2);
    EXPECT_EQ(names, (std::vector<Text>{"0", "2"}));
    EXPECT_EQ(doc.type_of("arr[1]"), kJsonNull);
    EXPECT_EQ(doc.get_json("arr[1]"), "");
    EXPECT_FALSE(doc.has_value("arr[1]"));
}

TEST(JsonDocumentExtract, NamesValuesAndNewDocuments) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(R"({"a,b":1,"list":["x",2.5,true,null,{"k":"v"}],"nul":null,"o":{"p":[1]}})"));
    std::vector<Text> names;
    EXPECT_EQ(doc.member_names(names), 4);
    EXPECT_EQ(names, (std::vector<Text>{"a,b", "list", "nul", "o"}));
    // The stored null at index 3 is counted and named, unlike a place left by a deletion.
    EXPECT_EQ(doc.member_names(names, "list"), 5);
    EXPECT_EQ(names, (std::vector<Text>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(doc.member_names(names, "missing"), 0);
    // A missing path empties the list, so no names from the previous call remain.
    EXPECT_TRUE(names.empty());

    struct HasCase {
        const char* path;
        bool has;
    };
    // A stored null counts as no value, and so does the empty path, although the document has a
    // root.
    for (const HasCase& c : {HasCase{"list", true}, HasCase{"nul", false}, HasCase{"missing", false},
                             HasCase{"missing.x", false}, HasCase{"list[4].k", true}, HasCase{"", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(doc.has_value(c.path), c.has);
    }

    struct ElementCase {
        int index;
        const char* text;
        const char* json;
    };
    // Index 3 holds a null and index 5 does not exist: the plain text is empty for both, and only
    // the JSON form tells them apart. A negative index finds nothing here; it does not count from
    // the end as in remove_element.
    for (const ElementCase& c :
         {ElementCase{0, "x", "\"x\""}, ElementCase{1, "2.5", "2.5"}, ElementCase{2, "-1", "true"},
          ElementCase{3, "", "null"}, ElementCase{4, R"({"k":"v"})", R"({"k":"v"})"}, ElementCase{5, "", ""},
          ElementCase{-1, "", ""}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(doc.get_element_text(c.index, "list"), c.text);
        EXPECT_EQ(doc.get_element_text(c.index, "list", true), c.json);
    }

    JsonDocument part = doc.get_object("o");
    EXPECT_EQ(part.to_text(), R"({"p":[1]})");
    // A part taken with get_object is a document of its own, so this edit must not reach the
    // source, unlike one made through a copied JsonDocument.
    part.set_text("p", "changed");
    EXPECT_EQ(doc.get_json("o"), R"({"p":[1]})");
    // A missing part gives a document whose root is null, not an empty object, so the result can
    // still be queried.
    EXPECT_EQ(doc.get_object("missing").to_text(), "null");
    EXPECT_EQ(doc.get_object("missing").type_of(), kJsonNull);
    EXPECT_EQ(doc.get_element_object(4, "list").get_text("k"), "v");
    EXPECT_EQ(doc.get_element_object(9, "list").to_text(), "null");

    JsonDocument root_array;
    ASSERT_TRUE(root_array.parse("[[1,2],3]"));
    // With no path given, the index applies to the root array.
    EXPECT_EQ(root_array.get_element_object(0).to_text(), "[1,2]");
    EXPECT_EQ(root_array.get_element_text(1), "3");
}

}  // namespace
}  // namespace upm::script
