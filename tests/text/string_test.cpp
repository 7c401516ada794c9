/*
 * Checks the framework's string class: its storage, its conversion between 8-bit and 16-bit
 * characters, comparison, searching, tags, integers, insertion and string resources. Text is held
 * in 16-bit characters, and GetCString gives an 8-bit form from a buffer that the string owns.
 * That is why some checks compare Characters, which loses nothing, and others Text, which keeps
 * the low bytes only. The resource tests register modules with strings of their own and depend on
 * the order of loads, since LoadResource remembers the last module handle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/text/string.h"
#include "platform/registry.h"
#include "support/host_fixture.h"

namespace {

std::vector<short> Characters(const FCString& s) {
    // One more than the length, for the closing zero. The filler lets the check below see that the
    // zero was really written.
    std::vector<short> out(size_t(s.GetLength()) + 1, 0x7777);
    s.GetUnicodeString(out.data());
    EXPECT_EQ(out.back(), 0);  // terminated
    out.pop_back();
    return out;
}

// Copies the 8-bit form, so the result does not depend on the string's own buffer, which later
// calls may replace.
std::string Text(FCString& s) { return s.GetCString(); }

TEST(String, StorageGrowsInStepsOfTenAndEmptyTextReleasesIt) {
    FCString s;
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetCapacity(), 0);
    EXPECT_FALSE(s.HasStorage());
    // The capacity includes the closing zero. Nine characters need 10 and fit, ten need 11 and
    // take the next step, 20. The lengths must rise, because one string grows through the whole
    // table.
    const std::vector<std::pair<int, int>> lengthToCapacity = {{1, 10},  {9, 10},  {10, 20},
                                                               {19, 20}, {20, 30}, {21, 30}};
    for (const auto& [length, capacity] : lengthToCapacity) {
        while (s.GetLength() < length) s.Append(short('a'));
        EXPECT_EQ(s.GetCapacity(), capacity) << "length " << length;
    }
    s.SetCString("short");  // never shrinks
    EXPECT_EQ(s.GetCapacity(), 30);

    s.SetCString("");
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetCapacity(), 0);
    EXPECT_FALSE(s.HasStorage());

    s.SetCString("012345678");  // nine characters and the closing zero fit in ten
    EXPECT_EQ(s.GetCapacity(), 10);
    // Releases the storage, so the next capacity is the one chosen for ten characters alone.
    s.SetCString("");
    s.SetCString("0123456789");  // grows first for the text's length
    EXPECT_EQ(s.GetCapacity(), 20);
    // The text ends at its first zero. The 'x' behind it must not be read.
    const short empty[] = {0, 'x', 0};
    s.SetUnicodeString(empty);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_FALSE(s.HasStorage());
}

TEST(String, EmptyStringsAreSafeEverywhere) {
    FCString s;
    EXPECT_STREQ(s.GetCString(), "");
    // Room for the closing zero and nothing else, so a longer write would leave the array.
    short out[1] = {0x7777};
    s.GetUnicodeString(out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(s.GetItemAt(0), 0);
    EXPECT_EQ(s.GetInteger(0), 0);
    EXPECT_FALSE(s.TrimEnigmaTags());
    FCString other;
    EXPECT_TRUE(s.IsEqual(&other));
    EXPECT_TRUE(s.IsEqual(""));
    EXPECT_TRUE(s.StartsWith(""));
    EXPECT_TRUE(s.Contains(&other));
    s.Append(&other);
    s.SetString(&other);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_FALSE(s.HasStorage());
}

TEST(String, EightBitTextIsWidenedWithItsSignAndComesBackUnchanged) {
    FCString s;
    s.SetCString("a\xE9z");
    // 0xE9 is negative as a signed char and widens to 0xFFE9, not 0x00E9. Code that compares with
    // a 16-bit character has to use the widened form.
    EXPECT_EQ(Characters(s), (std::vector<short>{'a', short(0xFFE9), 'z'}));
    EXPECT_EQ(Text(s), "a\xE9z");
    EXPECT_FALSE(s.IsCharacter(1, short(0x00E9)));
    EXPECT_TRUE(s.IsCharacter(1, short(0xFFE9)));
    // Given a text, IsCharacter asks whether the character is one of those in it, and widens them
    // in the same way.
    EXPECT_TRUE(s.IsCharacter(1, "x\xE9"));
    EXPECT_FALSE(s.IsCharacter(1, "xy"));

    s.Append("\xE9");
    EXPECT_EQ(s.GetItemAt(3), short(0xFFE9));

    const short wide[] = {0x0141, 'b', 0};  // 16-bit text is kept as given
    s.SetUnicodeString(wide);
    EXPECT_EQ(Characters(s), (std::vector<short>{0x0141, 'b'}));
    // The 8-bit form keeps the low byte of 0x0141, which is 0x41. The expected text is written in
    // two pieces, as a 'b' directly after \x41 would be read as another hex digit.
    EXPECT_EQ(Text(s),
              "\x41"
              "b");
}

TEST(String, GetCStringKeepsOneBufferAndComparisonsLeaveItAlone) {
    FCString s("abc");
    // Held across the calls below. These compare 8-bit forms or read characters, and must do so
    // without rebuilding or freeing the buffer behind this pointer.
    const char* kept = s.GetCString();
    EXPECT_TRUE(s.IsEqual("abc"));
    FCString same("abc");
    EXPECT_TRUE(s.IsEqual(&same));
    EXPECT_TRUE(s.IsEqual(&s));
    EXPECT_TRUE(s.StartsWith("ab"));
    EXPECT_EQ(s.GetInteger(0), 0);
    EXPECT_STREQ(kept, "abc");  // still the string's text (ASan sees a freed buffer here)
}

TEST(String, IsEqualAndStartsWithCompareEightBitForms) {
    const short highBytes[] = {0x0161, 0x0162, 0};  // 'a', 'b' with other high bytes
    FCString wide;
    wide.SetUnicodeString(highBytes);
    FCString plain("ab");
    EXPECT_TRUE(wide.IsEqual(&plain));
    EXPECT_TRUE(wide.IsEqual("ab"));
    // The casts choose between the two overloads, for which a bare nullptr would be ambiguous.
    EXPECT_FALSE(wide.IsEqual(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(wide.IsEqual(static_cast<FCString*>(nullptr)));
    EXPECT_FALSE(wide.StartsWith(nullptr));

    FCString zeroInside("ab");
    zeroInside.Append(short(0x0100));  // low byte 0: the 8-bit form ends here
    zeroInside.Append("cd");
    EXPECT_TRUE(zeroInside.IsEqual("ab"));
    EXPECT_TRUE(zeroInside.IsEqual(&plain));
    // The 8-bit form ends after two characters. The high byte 1 of the next one must not turn up
    // as a third.
    EXPECT_FALSE(zeroInside.IsEqual("ab\x01"));

    struct Case {
        const char* text;
        const char* prefix;
        bool starts;
    };
    const Case cases[] = {{"abc", "", true},      {"", "", true},      {"abc", "ab", true}, {"abc", "abc", true},
                          {"abc", "abcd", false}, {"abc", "b", false}, {"", "a", false}};
    for (const Case& k : cases)
        EXPECT_EQ(FCString(k.text).StartsWith(k.prefix), k.starts) << k.text << " / " << k.prefix;
}

TEST(String, ContainsComparesSixteenBitCharacters) {
    struct Case {
        const char* text;
        const char* part;
        bool contains;
    };
    // The part must occur in one piece: "ce" is not found in "abcdef", though both letters are
    // there in that order.
    const Case cases[] = {
        {"abcdef", "cde", true}, {"abcdef", "abcdef", true}, {"abcdef", "def", true}, {"abcdef", "", true},
        {"", "", true},          {"abc", "abcd", false},     {"abcdef", "ce", false}, {"", "a", false}};
    for (const Case& k : cases) {
        FCString text(k.text), part(k.part);
        EXPECT_EQ(text.Contains(&part), k.contains) << k.text << " / " << k.part;
    }
    // IsEqual would take this for "a", since it looks at low bytes only. Contains compares all 16
    // bits and does not.
    const short wideA[] = {0x0161, 0};  // same low byte as 'a', another character
    FCString wide;
    wide.SetUnicodeString(wideA);
    FCString a("a");
    EXPECT_FALSE(a.Contains(&wide));
    EXPECT_FALSE(a.Contains(nullptr));
}

TEST(String, IsCharacterOutsideTheTextIsFalse) {
    FCString s("ab");
    for (int index : {-1, 2, 100}) {
        EXPECT_FALSE(s.IsCharacter(index, short('a'))) << index;
        EXPECT_FALSE(s.IsCharacter(index, "ab")) << index;
        EXPECT_EQ(s.GetItemAt(index), 0) << index;
    }
    EXPECT_FALSE(s.IsCharacter(0, ""));
    EXPECT_FALSE(s.IsCharacter(0, static_cast<const char*>(nullptr)));
    EXPECT_TRUE(s.IsCharacter(1, "xb"));
    EXPECT_TRUE(s.IsCharacter(0, "xa"));
    EXPECT_TRUE(s.IsCharacter(0, short('a')));

    FCString shortened("abc");
    shortened.SetCString("ab");  // the 'c' stays in the storage behind the text
    // The limit is the text's length, not the storage: an index at the length is already outside.
    EXPECT_FALSE(shortened.IsCharacter(2, short('c')));
    EXPECT_FALSE(shortened.IsCharacter(2, "c"));
    EXPECT_EQ(shortened.GetItemAt(2), 0);
}

TEST(String, TrimEnigmaTagsRemovesTagsAndUndoesTheEscape) {
    struct Case {
        const char* in;
        const char* out;
        bool removed;
    };
    // A tag runs from a single caret to the first closing parenthesis, so "^font(A (B)" ends after
    // the B and ",4096)y" stays. Two carets become one and do not count as a tag: "^^^nfx(1)"
    // leaves "^" from the first pair and drops the tag that the third caret begins.
    const Case cases[] = {
        {"abc^font(Times,4096)^size(12)def^^g", "abcdef^g", true},
        {"a^^b", "a^b", false},
        {"x^font(A (B),4096)y", "x,4096)y", true},
        {"", "", false},
        {"plain", "plain", false},
        {"ab^size(9", "ab", true},  // never closed: swallows the rest
        {"ab^", "ab", true},
        {"^^^nfx(1)", "^", true},
    };
    for (const Case& k : cases) {
        FCString s(k.in);
        // Trimming shortens the text in place. The storage must be neither replaced nor released,
        // even when little text is left.
        const int capacity = s.GetCapacity();
        EXPECT_EQ(s.TrimEnigmaTags(), k.removed) << k.in;
        EXPECT_EQ(Text(s), k.out) << k.in;
        EXPECT_EQ(s.GetCapacity(), capacity) << k.in;
    }
    // The caret kept from "^^" is a lone one the next time: a tag that swallows the rest. (The
    // second caret is still in the storage behind the shortened text.)
    FCString twice("x^^");
    // The result tells only whether a tag was removed. It is false here although the text changed
    // from "x^^" to "x^".
    EXPECT_FALSE(twice.TrimEnigmaTags());
    EXPECT_TRUE(twice.TrimEnigmaTags());
    EXPECT_EQ(Text(twice), "x");
}

TEST(String, IntegersInDecimal) {
    struct Out {
        int value;
        const char* text;
    };
    // The smallest int is written as a difference because 2147483648 does not fit in an int.
    for (const Out& k : {Out{-5, "-5"}, Out{0, "0"}, Out{42, "42"}, Out{-2147483647 - 1, "-2147483648"}}) {
        FCString s("old");
        s.SetInteger(k.value);
        EXPECT_EQ(Text(s), k.text);
    }
    FCString appended("m");
    appended.AppendInteger(-12);
    EXPECT_EQ(Text(appended), "m-12");
    // The digits are added as text, so "m-12" becomes "m-127".
    appended.AppendInteger(7);  // a single digit
    EXPECT_EQ(Text(appended), "m-127");

    struct In {
        const char* text;
        int position;
        int value;
    };
    // Reading starts at the position, skips white space, takes one sign and stops at the first
    // character that is no digit. No digits, or a position behind the text, give 0. Values outside
    // the range stop at the nearest limit, so "2147483648" gives 2147483647.
    const In cases[] = {{"abc12x", 3, 12},
                        {"abc", 3, 0},
                        {"ab", 3, 0},
                        {"  -7z", 0, -7},
                        {"+8", 0, 8},
                        {"105", 0, 105},
                        {"x", 0, 0},
                        {"99999999999", 0, 2147483647},
                        {"2147483648", 0, 2147483647},
                        {"-2147483647", 0, -2147483647},
                        {"-2147483648", 0, -2147483647 - 1},
                        {"-2147483649", 0, -2147483647 - 1},
                        {"-99999999999", 0, -2147483647 - 1},
                        {"abc12x", 4, 2},
                        {"-", 0, 0},
                        {"\t 3", 0, 3},
                        {"\r\n\v\f4", 0, 4}};
    for (const In& k : cases)
        EXPECT_EQ(FCString(k.text).GetInteger(k.position), k.value) << k.text << " @" << k.position;
}

TEST(String, InsertAndItsPaddingBound) {
    struct Case {
        const char* text;
        int position;
        bool done;
        std::vector<short> result;
    };
    // The gap is filled with zeros on the side where it opens. Position 5 in a text of 3 leaves
    // two before the insertion, and -2 leaves two after it. The two extreme positions check that
    // the distance is found without overflow.
    const Case cases[] = {
        {"XY", 0, true, {'X', 'Y', 'a', 'b', 'c'}},
        {"XY", 1, true, {'a', 'X', 'Y', 'b', 'c'}},
        {"XY", 3, true, {'a', 'b', 'c', 'X', 'Y'}},
        {"", 1, true, {'a', 'b', 'c'}},
        // A little outside the text, missing characters read as 0.
        {"XY", 5, true, {'a', 'b', 'c', 0, 0, 'X', 'Y'}},
        {"XY", -2, true, {'X', 'Y', 0, 0, 'a', 'b', 'c'}},
        // Far outside: refused, the string unchanged.
        {"XY", 1004, false, {'a', 'b', 'c'}},  // 1001 characters of padding
        {"XY", -1001, false, {'a', 'b', 'c'}},
        {"XY", 2147483647, false, {'a', 'b', 'c'}},
        {"XY", -2147483647 - 1, false, {'a', 'b', 'c'}},
    };
    for (const Case& k : cases) {
        FCString s("abc");
        EXPECT_EQ(s.Insert(k.text, k.position), k.done) << k.position;
        // Compared as 16-bit characters, because the 8-bit form would end at the first zero of the
        // padding.
        EXPECT_EQ(Characters(s), k.result) << k.position;
    }
    FCString s("abc");
    // An empty text still pads: 3 characters and 1000 zeros make 1003.
    EXPECT_TRUE(s.Insert("", 1003));  // 1000 characters of padding, the most allowed
    EXPECT_EQ(s.GetLength(), 1003);
}

TEST(String, SetStringAppendAndCopies) {
    FCString source("\xE9xyz");
    FCString s("old text");
    s.SetString(&source);
    EXPECT_EQ(Characters(s), Characters(source));
    s.Append(static_cast<const char*>(nullptr));  // null texts add nothing
    FCString none("x");
    none.SetCString(nullptr);  // and set an empty text
    EXPECT_EQ(none.GetLength(), 0);
    s.Append(static_cast<FCString*>(nullptr));
    s.Append(&s);  // its own characters, read before growing
    EXPECT_EQ(Text(s), "\xE9xyz\xE9xyz");
    FCString copy(s);
    s.SetString(&s);  // itself: unchanged
    EXPECT_EQ(Text(s), "\xE9xyz\xE9xyz");
    // Empties the source and releases its storage. The copy must have its own and keep the text.
    s.SetCString("");
    EXPECT_EQ(Text(copy), "\xE9xyz\xE9xyz");
    copy = source;
    EXPECT_TRUE(copy.IsEqual(&source));

    FCString one("a");  // one character kept when the storage grows past ten
    one.Append("bcdefghij");
    EXPECT_EQ(Text(one), "abcdefghij");
    EXPECT_EQ(Characters(FCString("q")), std::vector<short>{'q'});
}

TEST(String, StringsCollectionOwnsItsStrings) {
    FCStrings strings;
    // The collection takes over the strings, so the test must not delete them.
    strings.Add(new FCString("a"));
    strings.Add(new FCString("b"));
    EXPECT_STREQ(strings.ClassName(), "FCStrings");
    EXPECT_STREQ(strings.GetItemAt(1)->ClassName(), "FCString");
    EXPECT_TRUE(static_cast<FCString*>(strings.GetItemAt(1))->IsEqual("b"));
}  // ASan reports a leak if the collection does not destroy them

// ---- String resources ----------------------------------------------------------------------

class ResourceTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // FindModule's result is used without a check, so the host's module must be registered by
        // then, which is why the base SetUp runs first. String 1 exists in both modules with
        // different texts and string 2 only in the plug-in, so a result tells which module was
        // read.
        platform::FindModule("FINALE.EXE")->strings = {{1, "from the host"}, {3, std::string(600, 'r')}, {4, "z"}};
        platform::Module plugin;
        plugin.strings = {{1, "from the plug-in"}, {2, "second"}};
        platform::RegisterModule("PLUGIN.FXT", plugin);
    }
};

TEST_F(ResourceTest, NullModuleBeforeAnyNameReadsTheHostExecutable) {
    FCString s;
    // A null name stands for the module whose handle was kept last, so this reads the host's
    // string only while no named module's handle has been kept.
    EXPECT_TRUE(s.LoadResource(1, nullptr));
    EXPECT_EQ(Text(s), "from the host");
    EXPECT_TRUE(s.LoadResource(3, nullptr));
    // The resource has 600 characters. One of the 500 bytes goes to the closing zero.
    EXPECT_EQ(s.GetLength(), 499);  // the 500-byte buffer
    EXPECT_TRUE(s.LoadResource(4, nullptr));
    EXPECT_EQ(Text(s), "z");
}

TEST_F(ResourceTest, MissingResourceGivesTheErrorText) {
    FCString s("before");
    // String 2 is not in the host's module. The call returns false, yet the old text is still
    // replaced.
    EXPECT_FALSE(s.LoadResource(2, nullptr));
    EXPECT_EQ(Text(s), "Resource String Error");
    // An unknown module gives a null handle, which stands for the host's executable.
    EXPECT_TRUE(s.LoadResource(1, "NOSUCH.DLL"));
    EXPECT_EQ(Text(s), "from the host");
    EXPECT_FALSE(s.LoadResource(2, "NOSUCH.DLL"));
    EXPECT_EQ(Text(s), "Resource String Error");
}

TEST_F(ResourceTest, ModuleHandleIsLookedUpOnceAndKept) {
    FCString s;
    EXPECT_TRUE(s.LoadResource(1, "PLUGIN.FXT"));
    EXPECT_EQ(Text(s), "from the plug-in");
    FCString other;  // the handle is the function's, not the object's
    // No name is given, and this object has loaded nothing before. It still reads the plug-in,
    // whose handle the load through the first string left behind.
    EXPECT_TRUE(other.LoadResource(2, nullptr));
    EXPECT_EQ(Text(other), "second");
    EXPECT_TRUE(other.LoadResource(1, nullptr));
    EXPECT_EQ(Text(other), "from the plug-in");
    // Three loads from the plug-in, but its name was looked up only for the first, which gave it.
    EXPECT_EQ(platform::ModuleLookups("PLUGIN.FXT"), 1);
}

}  // namespace
