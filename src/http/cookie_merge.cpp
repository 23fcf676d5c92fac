#include "http/cookie_merge.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace upm::http {
namespace {

std::string_view cookie_name(std::string_view item) { return item.substr(0, item.find('=')); }

bool is_deleted(std::string_view item) {
    constexpr std::string_view marker = "=deleted";
    return item.size() >= marker.size() && item.substr(item.size() - marker.size()) == marker;
}

Text join_items(const std::vector<Text>& items) {
    Text joined;
    for (const Text& item : items) {
        joined += item;
        joined += "; ";
    }
    if (!joined.empty()) joined.resize(joined.size() - 2);
    return joined;
}

}  // namespace

Text merge_cookie_texts(Text& old_cookies, Text& new_cookies) {
    old_cookies = text::remove_blanks(old_cookies);
    new_cookies = text::remove_blanks(new_cookies);

    std::vector<Text> working = text::split(new_cookies, ";");
    for (const Text& old_item : text::split(old_cookies, ";")) {
        const std::string_view name = cookie_name(old_item);
        const bool named =
            std::any_of(working.begin(), working.end(), [&](const Text& item) { return cookie_name(item) == name; });
        if (!named) working.push_back(old_item);
    }

    std::vector<Text> live;
    for (Text& item : working)
        if (!is_deleted(item)) live.push_back(std::move(item));

    // The joined text is split again so that duplicates are judged on the "; " pieces, as
    // an item that was itself empty and its neighbours join into the same pieces.
    std::vector<Text> unique;
    for (Text& item : text::split(join_items(live), "; "))
        if (std::find(unique.begin(), unique.end(), item) == unique.end()) unique.push_back(std::move(item));

    old_cookies = join_items(unique);
    return old_cookies;
}

}  // namespace upm::http
