/*
 * Feeds hand-made header blocks and bodies to process_response and checks what it makes of them.
 * All tests go through process(), which widens the header text to UTF-16LE, makes the call with a
 * recording user interface and gathers the returned text, the response, the cookies and the event
 * count in one Outcome. Decoded text is expected in code page 936, while the raw bytes must equal
 * the body that was sent.
 */
#include "http/response_processing.hpp"

#include <gtest/gtest.h>

#include "recording_ui.hpp"

namespace upm::http {
namespace {

// ASCII header text as the UTF-16LE block the engine hands over, with its terminator.
Bytes utf16(std::string_view ascii) {
    Bytes out;
    for (const char c : ascii) {
        // Low byte first, then a zero high byte: "HT" becomes 48 00 54 00. This holds for ASCII
        // only. An empty text still yields the two terminator bytes, which is what the "empty
        // block" case passes.
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Goes by length, so NUL bytes inside a body are kept.
Bytes bytes(std::string_view raw) { return Bytes(raw.begin(), raw.end()); }

struct Outcome {
    Text result;
    HttpResponse response;
    // Holds the caller's cookies going in and, after the call, whatever process_response left
    // there.
    std::optional<Text> request_cookies;
    int event_rounds = 0;
};

Outcome process(std::string_view headers, std::string_view body, std::optional<Text> request_cookies = {},
                bool merge = true) {
    Outcome outcome;
    // The call gets this member itself, so a merge that rewrites the cookies shows up in the
    // Outcome.
    outcome.request_cookies = std::move(request_cookies);
    testing::RecordingUserInterface ui;
    const Bytes block = utf16(headers);
    outcome.result = process_response({block, bytes(body)}, outcome.request_cookies, merge, outcome.response, ui);
    outcome.event_rounds = ui.event_rounds;
    return outcome;
}

struct HeaderCase {
    const char* name;
    const char* headers;
    Text status;
    Text cookies;
    Text location;
    // The header text handed back: as received, except that the name of a cookie line is put into
    // the spelling "Set-Cookie".
    Text headers_after;
};

TEST(ResponseProcessing, ReadsStatusCookiesAndLocationFromTheHeaderBlock) {
    // The status starts at the tenth byte, right after "HTTP/1.1 ". With "HTTP/1.1" and CR LF the
    // tenth byte is the LF, hence the odd status "\n". Each cookie is cut at its first ";" and
    // trimmed, so "c=3 ; x" gives "c=3", and the entries are joined with "; ". A Set-Cookie2 line
    // with a ";" adds an empty entry, giving "a=1; ; c=3"; without one the whole line becomes the
    // entry.
    const HeaderCase cases[] = {
        {"404 status text", "HTTP/1.1 404 Not Found\r\nServer: t\r\n\r\n", "404 Not Found", "", "",
         "HTTP/1.1 404 Not Found\r\nServer: t\r\n\r\n"},
        {"two cookies, names normalised", "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n",
         "200 OK", "a=1; b=2", "", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n"},
        {"no cookie line", "HTTP/1.1 200 OK\r\nX: y\r\n\r\n", "200 OK", "", "", "HTTP/1.1 200 OK\r\nX: y\r\n\r\n"},
        {"Set-Cookie2 gives an empty entry in order",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie2: x=1; Version=1\r\nSET-COOKIE: c=3 ; x\r\n\r\n", "200 OK",
         "a=1; ; c=3", "",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie2: x=1; Version=1\r\nSet-Cookie: c=3 ; x\r\n\r\n"},
        {"Set-Cookie2 without ; loses its prefix", "HTTP/1.1 200 OK\r\nSet-Cookie2: x=1\r\n\r\n", "200 OK",
         "Set-Cookie2: x=1", "", "HTTP/1.1 200 OK\r\nSet-Cookie2: x=1\r\n\r\n"},
        {"lower-case location, last wins", "HTTP/1.1 302 Found\r\nlocation: /first\r\nLOCATION: /next\r\n\r\n",
         "302 Found", "", "/next", "HTTP/1.1 302 Found\r\nlocation: /first\r\nLOCATION: /next\r\n\r\n"},
        {"Location without the blank is not one", "HTTP/1.1 302 Found\r\nLocation:/next\r\n\r\n", "302 Found", "", "",
         "HTTP/1.1 302 Found\r\nLocation:/next\r\n\r\n"},
        {"status line shorter than 10 bytes", "HTTP/1.1\r\n\r\n", "\n", "", "", "HTTP/1.1\r\n\r\n"},
        {"status without reason phrase", "HTTP/1.1 204\r\n\r\n", "204", "", "", "HTTP/1.1 204\r\n\r\n"},
        {"empty block", "", "", "", "", ""},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The body has no meta tag, so it must come back unchanged whatever the headers are.
        const Outcome outcome = process(c.headers, "body");
        EXPECT_EQ(outcome.response.status, c.status);
        EXPECT_EQ(outcome.response.response_cookies, c.cookies);
        EXPECT_EQ(outcome.response.location, c.location);
        EXPECT_EQ(outcome.response.response_headers, c.headers_after);
        EXPECT_EQ(outcome.result, "body");
    }
}

TEST(ResponseProcessing, LetsEventsRunOncePerHeaderLineAndAfterDecoding) {
    // The status line, two header lines and the blank line make 4; the extra round follows
    // decoding, even for an empty body.
    EXPECT_EQ(process("HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\n\r\n", "").event_rounds, 4 + 1);
}

TEST(ResponseProcessing, MergesOnlyWhenCookiesWereSuppliedAndMergingAsked) {
    // Merged with "a=1; b=2; gone=1", the received b=3 comes first and replaces b=2, a=1 is kept
    // behind it, and the value "deleted" removes gone: "b=3; a=1".
    const char* headers = "HTTP/1.1 200 OK\r\nSet-Cookie: b=3; path=/\r\nSet-Cookie: gone=deleted\r\n\r\n";
    {
        SCOPED_TRACE("supplied and merged");
        const Outcome outcome = process(headers, "", Text("a=1; b=2; gone=1"));
        EXPECT_EQ(outcome.response.response_cookies, "b=3; a=1");
        EXPECT_EQ(outcome.request_cookies, Text("b=3; a=1"));
    }
    {
        SCOPED_TRACE("supplied empty still merges");
        // Text() is a supplied but empty list, unlike nullopt, so merging runs and gone is dropped
        // here too.
        const Outcome outcome = process(headers, "", Text());
        EXPECT_EQ(outcome.response.response_cookies, "b=3");
        EXPECT_EQ(outcome.request_cookies, Text("b=3"));
    }
    {
        SCOPED_TRACE("merging off");
        // Without merging the response lists the cookies as received, "gone=deleted" included, and
        // the caller's own stay as they were.
        const Outcome outcome = process(headers, "", Text("a=1"), false);
        EXPECT_EQ(outcome.response.response_cookies, "b=3; gone=deleted");
        EXPECT_EQ(outcome.request_cookies, Text("a=1"));
    }
    {
        SCOPED_TRACE("omitted");
        // merge is still true by default here; the missing cookies alone prevent merging.
        const Outcome outcome = process(headers, "");
        EXPECT_EQ(outcome.response.response_cookies, "b=3; gone=deleted");
        EXPECT_FALSE(outcome.request_cookies.has_value());
    }
}

struct BodyCase {
    const char* name;
    std::string body;
    Text text;
};

TEST(ResponseProcessing, DecodesTheCharsetOfTheFirstMetaTag) {
    // Fills the searched range exactly, so the tag behind it starts at the first byte that is no
    // longer looked at.
    const std::string padding(1024, ' ');
    // E4 B8 AD in UTF-8, A4 A4 in Big5 and D6 D0 in code page 936 are the same character. A row
    // that expects D6 D0 from one of the other two shows a conversion; one that expects E4 B8 AD
    // shows that the body was left alone. In the "first tag wins" row the gbk tag keeps the UTF-8
    // bytes unconverted although a utf-8 tag follows.
    const BodyCase cases[] = {
        {"utf-8 decoded to code page 936", "<meta charset=utf-8>\xE4\xB8\xAD", "<meta charset=utf-8>\xD6\xD0"},
        {"quoted charset in a content attribute",
         "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=\"UTF-8\">\xE4\xB8\xAD",
         "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=\"UTF-8\">\xD6\xD0"},
        {"gb2312 returned unchanged", "<meta charset=gb2312>\xD6\xD0\x80", "<meta charset=gb2312>\xD6\xD0\x80"},
        {"gbk returned unchanged", "<meta charset=\"gbk\">\xD6\xD0", "<meta charset=\"gbk\">\xD6\xD0"},
        {"GBK in upper case goes through the converter", "<META CHARSET=GBK>\xD6\xD0", "<META CHARSET=GBK>\xD6\xD0"},
        {"big5 decoded", "<meta charset=big5>\xA4\xA4", "<meta charset=big5>\xD6\xD0"},
        {"iso-8859-1 decoded", "<meta charset=iso-8859-1>\xE9", "<meta charset=iso-8859-1>\xA8\xA6"},
        {"unknown charset leaves the text undecoded", "<meta charset=x-no-such-set>\xE4\xB8\xAD",
         "<meta charset=x-no-such-set>\xE4\xB8\xAD"},
        {"tag across a line feed is not seen", "<meta\ncharset=utf-8>\xE4\xB8\xAD",
         "<meta\ncharset=utf-8>\xE4\xB8\xAD"},
        {"tag after the first 1024 bytes is not seen", padding + "<meta charset=utf-8>\xE4\xB8\xAD",
         padding + "<meta charset=utf-8>\xE4\xB8\xAD"},
        {"first tag wins", "<meta charset=gbk><meta charset=utf-8>\xE4\xB8\xAD",
         "<meta charset=gbk><meta charset=utf-8>\xE4\xB8\xAD"},
        {"no tag", "{\"code\":\"200\"}", "{\"code\":\"200\"}"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = process("HTTP/1.1 200 OK\r\n\r\n", c.body);
        EXPECT_EQ(outcome.result, c.text);
        // The raw bytes must match what was sent even where the text was converted.
        EXPECT_EQ(outcome.response.response_bytes, bytes(c.body));
    }
}

TEST(ResponseProcessing, ReplacesWhatTheCodePageLacksInsteadOfDroppingIt) {
    // The literal is split before "b" because a hex escape takes in every hex digit that follows,
    // and b is one.
    const Text text = process("HTTP/1.1 200 OK\r\n\r\n",
                              "<meta charset=utf-8>a\xF0\x9F\x98\x80"
                              "b")
                          .result;
    const Text head = "<meta charset=utf-8>a";
    // Demands at least one character between the head and the final "b", so dropping the emoji
    // fails here. It also keeps the substr calls below within the text.
    ASSERT_GT(text.size(), head.size() + 1);
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.back(), 'b');
    const Text replaced = text.substr(head.size(), text.size() - head.size() - 1);
    // Any number of question marks will do, but nothing else may stand in for the character.
    EXPECT_EQ(replaced.find_first_not_of('?'), Text::npos) << replaced;
}

TEST(ResponseProcessing, TextEndsAtTheFirstNulWhileTheBytesStayWhole) {
    // The length is given because a string built from the bare literal would end at the NUL and
    // hold just "ab".
    const std::string body("ab\0cd", 5);
    const Outcome outcome = process("HTTP/1.1 200 OK\r\n\r\n", body);
    EXPECT_EQ(outcome.result, "ab");
    EXPECT_EQ(outcome.response.response_bytes, bytes(body));

    // 20 bytes of tag, the x, the NUL and 3 bytes of UTF-8 make 25. With a declared charset the
    // text must end at the NUL as well, so the character behind it does not appear.
    const std::string declared("<meta charset=utf-8>x\0\xE4\xB8\xAD", 25);
    EXPECT_EQ(process("HTTP/1.1 200 OK\r\n\r\n", declared).result, "<meta charset=utf-8>x");
}

}  // namespace
}  // namespace upm::http
