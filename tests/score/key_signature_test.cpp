/*
 * Checks the arithmetic and text of key and time signature objects used on their own, with no host
 * document set up. Each key test puts a packed word into an FCKeySignature through SetKeyWord and
 * compares what the object derives from it with a table or with the Altered helper, which works
 * out the altered letters independently. Words outside major and minor must give refusal values,
 * and count as identical only to each other. The last two tests also cover cloning, where a copy
 * must carry its own data although neither class loads anything from the host.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/score/key_signature.h"
#include "framework/text/string.h"

namespace {

// The key's name, written over a text that held something else.
std::string Name(const FCKeySignature& key) {
    // Starting from a filled string proves that MakeString replaces the text. For a non-standard
    // key the result must come out empty, not as the leftover words.
    FCString text("old text");
    key.MakeString(&text);
    return text.GetCString();
}

// Letters that a key signature of `sharps` sharps or `flats` flats alters, in the order the
// accidentals are written.
bool Altered(const std::string& order, int count, int letter) {
    // Letters are numbered from A = 0 to G = 6. With the sharp order, count 2 and letter 2, the
    // name is C, which is found at i = 1, so the answer is true.
    const char name = char('A' + letter);
    // A count of -1 or 0 skips the loop and alters nothing. Beyond seven the index wraps, which
    // finds no new letter because all seven have already matched.
    for (int i = 0; i < count; ++i)
        if (order[size_t(i % 7)] == name) return true;
    return false;
}

// One key word with the results expected from it.
struct KeyCase {
    // The low byte is a signed count, positive for sharps and negative for flats; the high byte is
    // 0 for major and 1 for minor. So 0x01FD is minor with -3, three flats: c minor.
    uint16_t word;
    // The root is a letter index with A = 0. The relation counts letters up from C in major and
    // from A in minor, while the absolute index counts from C in both: c minor has root 2,
    // relation 2, absolute 0. C flat major and a flat minor give relation 7 instead of 0.
    short sharps, flats, root, relation, absolute;
    const char* name;
};

// Every standard key of up to seven accidentals, major and minor, and keys of more.
const KeyCase kKeys[] = {
    {0x0000, 0, 0, 2, 0, 0, "C major"},
    {0x0001, 1, 0, 6, 4, 4, "G major"},
    {0x0002, 2, 0, 3, 1, 1, "D major"},
    {0x0003, 3, 0, 0, 5, 5, "A major"},
    {0x0004, 4, 0, 4, 2, 2, "E major"},
    {0x0005, 5, 0, 1, 6, 6, "B major"},
    {0x0006, 6, 0, 5, 3, 3, "F sharp major"},
    {0x0007, 7, 0, 2, 0, 0, "C sharp major"},
    {0x00FF, 0, 1, 5, 3, 3, "F major"},
    {0x00FE, 0, 2, 1, 6, 6, "B flat major"},
    {0x00FD, 0, 3, 4, 2, 2, "E flat major"},
    {0x00FC, 0, 4, 0, 5, 5, "A flat major"},
    {0x00FB, 0, 5, 3, 1, 1, "D flat major"},
    {0x00FA, 0, 6, 6, 4, 4, "G flat major"},
    {0x00F9, 0, 7, 2, 7, 7, "C flat major"},
    {0x0100, 0, 0, 0, 0, 5, "a minor"},
    {0x0101, 1, 0, 4, 4, 2, "e minor"},
    {0x0102, 2, 0, 1, 1, 6, "b minor"},
    {0x0103, 3, 0, 5, 5, 3, "f sharp minor"},
    {0x0104, 4, 0, 2, 2, 0, "c sharp minor"},
    {0x0105, 5, 0, 6, 6, 4, "g sharp minor"},
    {0x0106, 6, 0, 3, 3, 1, "d sharp minor"},
    {0x0107, 7, 0, 0, 0, 5, "a sharp minor"},
    {0x01FF, 0, 1, 3, 3, 1, "d minor"},
    {0x01FE, 0, 2, 6, 6, 4, "g minor"},
    {0x01FD, 0, 3, 2, 2, 0, "c minor"},
    {0x01FC, 0, 4, 5, 5, 3, "f minor"},
    {0x01FB, 0, 5, 1, 1, 6, "b flat minor"},
    {0x01FA, 0, 6, 4, 4, 2, "e flat minor"},
    {0x01F9, 0, 7, 0, 7, 5, "a flat minor"},
    // More than seven accidentals: every letter is altered, the root keeps turning.
    {0x0008, 8, 0, 6, 4, 4, "G sharp major"},
    {0x0108, 8, 0, 4, 4, 2, "e sharp minor"},
    {0x000E, 14, 0, 2, 0, 0, "C sharp major"},
    {0x00F5, 0, 11, 0, 5, 5, "A flat major"},
    {0x01F2, 0, 14, 0, 7, 5, "a flat minor"},
};

TEST(KeySignature, EveryCalculationOfTheStandardKeys) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        FCKeySignature key;
        key.SetKeyWord(c.word);
        // A key has one kind of accidental at most, and the other count must be 0, since -1 is
        // kept for non-standard words.
        EXPECT_EQ(key.CalcSharps(), c.sharps);
        EXPECT_EQ(key.CalcFlats(), c.flats);
        EXPECT_EQ(key.CalcScaleRootIndex(), c.root);
        EXPECT_EQ(key.CalcRootRelationIndex(), c.relation);
        EXPECT_EQ(key.CalcRootRelationAbsoluteIndex(), c.absolute);
        EXPECT_EQ(Name(key), c.name);
        for (int letter = 0; letter < 7; ++letter) {
            EXPECT_EQ(key.IsSharpNote(letter), Altered("FCGDAEB", c.sharps, letter)) << char('A' + letter);
            EXPECT_EQ(key.IsFlatNote(letter), Altered("BEADGCF", c.flats, letter)) << char('A' + letter);
        }
        // Letter indexes just outside 0 to 6 must answer false for every key, even when all seven
        // letters are altered.
        EXPECT_FALSE(key.IsSharpNote(-1));
        EXPECT_FALSE(key.IsSharpNote(7));
        EXPECT_FALSE(key.IsFlatNote(-1));
        EXPECT_FALSE(key.IsFlatNote(7));
    }
}

TEST(KeySignature, NonStandardWordsGiveNoAnswers) {
    for (uint16_t word : {0x0200, 0x0201, 0x4000, 0x8000, 0xFFFF, 0x02FE}) {
        SCOPED_TRACE(word);
        FCKeySignature key;
        key.SetKeyWord(word);
        // The refusal value is -1 because 0 is a valid answer, as C major shows.
        EXPECT_EQ(key.CalcSharps(), -1);
        EXPECT_EQ(key.CalcFlats(), -1);
        EXPECT_EQ(key.CalcScaleRootIndex(), -1);
        EXPECT_EQ(key.CalcRootRelationIndex(), -1);
        EXPECT_EQ(key.CalcRootRelationAbsoluteIndex(), -1);
        for (int letter = 0; letter < 7; ++letter) {
            EXPECT_FALSE(key.IsSharpNote(letter));
            EXPECT_FALSE(key.IsFlatNote(letter));
        }
        EXPECT_EQ(Name(key), "");
        EXPECT_EQ(key.GetMode(), word >= 0x4000 ? -1 : 2);  // bits 14 and 15 make no mode
    }
}

TEST(KeySignature, IsIdentical) {
    // The root alone cannot decide: 0x0007 and 0x00F9 both have root index 2, yet one is C sharp
    // major and the other C flat major.
    const struct {
        uint16_t a, b;
        bool identical;
    } cases[] = {
        {0x0000, 0x0000, true},  {0x0001, 0x0001, true},  {0x01FD, 0x01FD, true},
        {0x0001, 0x0101, false},  // same signature, other mode
        {0x0001, 0x0002, false}, {0x00FE, 0x00FD, false}, {0x0007, 0x00F9, false},
        {0x0000, 0x00F9, false}, {0x00F9, 0x00F2, false},  // the same root, other flats
        {0x0000, 0x0200, false}, {0x0200, 0x0000, false},  // a standard and a non-standard key
        {0x0200, 0x4000, true},  {0x0300, 0x8001, true},   // any two non-standard keys
    };
    for (const auto& c : cases) {
        FCKeySignature a, b;
        a.SetKeyWord(c.a);
        b.SetKeyWord(c.b);
        EXPECT_EQ(a.IsIdentical(&b), c.identical) << std::hex << c.a << " " << c.b;
        // A null argument gives false for every key on the left, the non-standard ones included.
        EXPECT_FALSE(a.IsIdentical(static_cast<FCKeySignature*>(nullptr)));
    }
}

TEST(KeySignature, HoldsNoRecordAndLoadsNothing) {
    FCKeySignature key;
    EXPECT_EQ(key.GetKeyWord(), 0);
    EXPECT_EQ(key.GetDataPtr(), nullptr);
    EXPECT_EQ(key.GetDataSize(), 0);
    EXPECT_EQ(key.Tag(), 0u);
    // A failed load must leave the object as it was, with size 0 and key word 0.
    EXPECT_FALSE(key.LoadFirst());
    EXPECT_EQ(key.GetDataSize(), 0);
    EXPECT_EQ(key.GetKeyWord(), 0);

    key.SetKeyWord(0x01FD);
    __FCBaseData* clone = key.CreateClone();
    auto* copy = dynamic_cast<FCKeySignature*>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKeyWord(), 0x01FD);
    EXPECT_EQ(copy->GetDataSize(), 2);
    // Allocate on an object that already has its data hands back the same buffer.
    EXPECT_EQ(copy->GetDataPtr(), copy->Allocate());
    EXPECT_STREQ(copy->ClassName(), "FCKeySignature");
    // The caller owns what CreateClone returns.
    delete clone;
}

TEST(TimeSignature, MakeString) {
    EXPECT_EQ(FCTimeSignature().Tag(), 0u);  // no host record of its own
    // A clone holds its own two words.
    FCTimeSignature sixEight(6, 1536);
    std::unique_ptr<__FCBaseData> clone(sixEight.CreateClone());
    auto* copy = dynamic_cast<FCTimeSignature*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetBeats(), 6);
    EXPECT_EQ(copy->GetBeatDuration(), 1536);
    EXPECT_EQ(copy->GetDataSize(), 4);
    EXPECT_EQ(copy->GetDataPtr(), copy->Allocate());
    // Loading fails even though this object holds data, because there is no host record to read.
    EXPECT_FALSE(copy->LoadFirst());
    // A whole note is 4096 units, so 512 is an eighth. Dotted beats are split into three: 2 beats
    // of 1536 are 2 x 3 eighths, written 6/8, the same text as 6 beats of 512. A zero in either
    // value gives question marks.
    const struct {
        short beats, duration;
        const char* text;
    } cases[] = {
        {4, 1024, "4/4"}, {2, 1536, "6/8"}, {3, 2048, "3/2"}, {1, 3072, "3/4"},
        {6, 512, "6/8"},  {5, 512, "5/8"},  {7, 512, "7/8"},  {2, 2048, "2/2"},
        {4, 0, "???"},    {0, 1024, "???"}, {1, 1024, "1/4"}, {3, 1, "3/4096"},  // one beat; the shortest beat
    };
    for (const auto& c : cases) {
        const FCTimeSignature time(c.beats, c.duration);
        FCString text("old text");
        time.MakeString(&text);
        EXPECT_STREQ(text.GetCString(), c.text) << c.beats << " beats of " << c.duration;
    }
    FCTimeSignature none;  // no beats, no beat duration
    FCString text;
    none.MakeString(&text);
    EXPECT_STREQ(text.GetCString(), "???");
    EXPECT_EQ(none.GetBeats(), 0);
    EXPECT_EQ(none.GetBeatDuration(), 0);
}

}  // namespace
