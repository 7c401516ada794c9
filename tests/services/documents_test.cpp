// Documents, parts and undo blocks: the scoped walks leave the host's current document and part
// as they found them, and every host edit opened is closed exactly once.
#include "framework/services/documents.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/iterator_handler.h"
#include "framework/score/staff.h"
#include "host/text_records.h"
#include "hostcall/fx_services.h"
#include "support/host_fixture.h"

namespace {

constexpr uint32_t kV = FX_FRAMEWORK_VERSION;

// A handler made of a function.
class Handler : public FCIteratorHandler {
public:
    explicit Handler(std::function<bool(__FCBase*)> f) : f_(std::move(f)) {}
    bool Iterate(__FCBase* object) override { return f_(object); }

private:
    std::function<bool(__FCBase*)> f_;
};

class UndoHandler : public __FCUndoBlockHandler {
public:
    explicit UndoHandler(std::function<bool()> f) : f_(std::move(f)) {}
    bool Run() override { return f_(); }

private:
    std::function<bool()> f_;
};

// Staff 1's transposition word in the current document, through the framework.
bool SetStaffWord(uint16_t word) {
    FCStaff staff;
    if (!staff.Load(1)) return false;
    staff.SetTranspositionWord(word);
    return staff.Save();
}

uint16_t StaffWord(const host::Document& d) {
    EDTStaff record{};
    host::ReadStaffRecord(d, 1, &record);
    return record.transposition;
}

class DocumentsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        saved_ = RunningFinaleVersion;
        RunningFinaleVersion = 0x11000000u;
    }
    void TearDown() override { RunningFinaleVersion = saved_; }

    // Three open documents, numbered 1 to 3, each with staff 1; the given one current.
    void ThreeDocuments(int16_t current) {
        for (int i = 0; i < 3; ++i) {
            host::Document& d = i == 0 ? Doc() : Host().NewDocument();
            host::Builder(d).Staves({1}).Measures(1);
            host::WriteStaffRecord(d, 1, EDTStaff{});
            d.path = "/scores/" + std::to_string(d.number) + ".musicxml";
        }
        ASSERT_TRUE(Host().SetCurrent(current));
    }

    uint32_t saved_ = 0;
};

TEST_F(DocumentsTest, WalkStoppedByTheHandlerRestoresTheCurrentDocument) {
    ThreeDocuments(2);
    FCDocuments documents;
    ASSERT_EQ(documents.LoadAll(), 3);
    std::vector<int> seen;
    Handler handler([&](__FCBase* object) {
        auto* document = static_cast<FCDocument*>(object);
        seen.push_back(FX_GetCurrentEnigmaDocument(kV));
        EXPECT_EQ(document->GetID(), seen.back()) << "the walked document is current";
        EXPECT_EQ(document->GetSavedDocument(), 2);
        EXPECT_EQ(FinaleEditDepth, 1);
        return seen.size() < 2;  // refuses the second
    });
    EXPECT_EQ(documents.ForEachWithScope(&handler, nullptr), 1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(documents.ForEachWithScope(nullptr, nullptr), 0);  // no handler: no document walked
    EXPECT_EQ(Host().Current().number, 2);
    ASSERT_EQ(Host().closedEdits.size(), 2u);
    for (const auto& edit : Host().closedEdits) {
        EXPECT_EQ(edit.name, "Plug-in Edit");
        EXPECT_TRUE(edit.kept);
    }
    EXPECT_TRUE(Host().openEdits.empty());
    EXPECT_EQ(FinaleEditDepth, 0);
    for (int i = 0; i < documents.GetCount(); ++i) EXPECT_EQ(documents.GetItemAt(i)->GetSavedDocument(), 0);

    // A named walk that changes every document: each edit goes to its own document.
    Handler edit(
        [&](__FCBase* object) { return SetStaffWord(uint16_t(0x100 + static_cast<FCDocument*>(object)->GetID())); });
    EXPECT_EQ(documents.ForEachWithScope(&edit, "Transpose"), 3);
    for (int16_t n = 1; n <= 3; ++n) EXPECT_EQ(StaffWord(*Host().Find(n)), 0x100 + n);
    EXPECT_EQ(Host().closedEdits.back().name, "Transpose");
    EXPECT_EQ(Host().Current().number, 2);
}

TEST_F(DocumentsTest, WalkWhoseHostCallsFailLeavesTheHostAsItWas) {
    ThreeDocuments(3);
    FCDocuments documents;
    ASSERT_EQ(documents.LoadAll(), 3);
    std::vector<int> seen;
    Handler handler([&](__FCBase* object) {
        seen.push_back(static_cast<FCDocument*>(object)->GetID());
        EXPECT_EQ(FX_GetCurrentEnigmaDocument(kV), seen.back());
        return true;
    });
    // An edit open around the walk, which the walk must not end.
    ASSERT_NE(FX_StartFinaleEdit("Outer", kV), 0u);
    // Document 2 cannot be made current: it is passed over. The host refuses the first edit:
    // the walk goes on and ends no edit it did not open.
    Host().FailCall("FX_SetCurrentEnigmaDocument", 3);  // 1: doc 1, 2: back to 3, 3: doc 2
    Host().FailCall("FX_StartFinaleEdit", 1);
    EXPECT_EQ(documents.ForEachWithScope(&handler, nullptr), 2);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
    EXPECT_EQ(Host().Current().number, 3);
    ASSERT_EQ(Host().openEdits.size(), 1u);
    EXPECT_EQ(Host().openEdits.front().name, "Outer");
    EXPECT_EQ(Host().closedEdits.size(), 1u);  // the edit of document 3
    EXPECT_EQ(FinaleEditDepth, 1);

    // When the current document cannot be told, none is made current (it could not be restored).
    seen.clear();
    Host().FailAlways("FX_GetCurrentEnigmaDocument");
    EXPECT_EQ(documents.ForEachWithScope(&handler, nullptr), 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Host().Current().number, 3);
    FX_EndFinaleEdit(kV);  // the test's own edit
}

TEST_F(DocumentsTest, LoadAllAndPaths) {
    ThreeDocuments(1);
    Host().Find(2)->path = "";
    Host().Find(3)->path = std::string(400, 'p');
    FCDocuments documents;
    ASSERT_EQ(documents.LoadAll(), 3);
    EXPECT_STREQ(documents.GetItemAt(0)->GetPath(), "/scores/1.musicxml");
    EXPECT_STREQ(documents.GetItemAt(1)->GetPath(), "");
    EXPECT_EQ(std::string(documents.GetItemAt(2)->GetPath()), std::string(FX_DOCUMENT_PATH_SIZE - 1, 'p'));
    EXPECT_STREQ(FCDocument(9).GetPath(), "") << "no such document";
    EXPECT_STREQ(FCDocument().GetPath(), "") << "no document given";
    // A path the host does not give again is not kept from the call before.
    Host().FailCall("FX_GetDocumentPath", 1);
    EXPECT_STREQ(documents.GetItemAt(0)->GetPath(), "");
    EXPECT_STREQ(documents.GetItemAt(0)->ClassName(), "FCDocument");
    // Loading again starts afresh.
    documents.Add(new FCDocument(7));
    EXPECT_EQ(documents.LoadAll(), 3);
    EXPECT_EQ(documents.GetItemAt(2)->GetID(), 3);
}

TEST_F(DocumentsTest, AHostThatNamesADocumentAgainEndsTheList) {
    // A faulty host that answers document 1 after document 1, forever.
    platform::FindModule("FINALE.EXE")->functions["FX_GetNextEnigmaDocument"] =
        reinterpret_cast<void*>(+[](int32_t, uint32_t) WINAPI -> int16_t { return 1; });
    FCDocuments documents;
    EXPECT_EQ(documents.LoadAll(), 1);
}

TEST_F(DocumentsTest, APathThatFillsTheWholeBufferIsCutBeforeItsLastByte) {
    // A host that writes the path into every byte of the buffer, with no zero byte.
    platform::FindModule("FINALE.EXE")->functions["FX_GetDocumentPath"] =
        reinterpret_cast<void*>(+[](int32_t, char* path, uint32_t) WINAPI -> int16_t {
            std::memset(path, 'q', FX_DOCUMENT_PATH_SIZE);
            return 1;
        });
    EXPECT_EQ(std::string(FCDocument(1).GetPath()), std::string(FX_DOCUMENT_PATH_SIZE - 1, 'q'));
}

class NoDocumentFunctions : public DocumentsTest {
protected:
    std::set<std::string> Unexported() const override {
        return {"FX_GetNextEnigmaDocument",
                "FX_GetCurrentEnigmaDocument",
                "FX_SetCurrentEnigmaDocument",
                "FX_GetDocumentPath",
                "FX_GetCurrentPartID",
                "FX_SetCurrentPartID",
                "FX_GetNextPartID",
                "FX_GetPartName"};
    }
};

TEST_F(NoDocumentFunctions, NoDocumentsAndTheOnePartZero) {
    FCDocuments documents;
    EXPECT_EQ(documents.LoadAll(), 0);
    EXPECT_STREQ(FCDocument(1).GetPath(), "");
    FCParts parts;
    ASSERT_EQ(parts.LoadAll(), 1);
    FCPart* part = parts.GetItemAt(0);
    EXPECT_EQ(part->GetID(), 0);
    EXPECT_EQ(part->GetDocumentID(), 0);
    EXPECT_STREQ(part->GetName()->GetCString(), " ");
    // The one part is still walked (nothing can be made current).
    int calls = 0;
    Handler handler([&](__FCBase*) { return ++calls > 0; });
    EXPECT_EQ(parts.ForEachWithScope(&handler), 1);
    EXPECT_EQ(part->GetSavedPart(), -1);
    EXPECT_EQ(parts.GetCurrent(), nullptr) << "the host's current part is -1";
}

TEST_F(DocumentsTest, PartsListNamesAndTheCurrentOne) {
    Doc().parts = {{0, "Score"}, {3, "Flute"}, {5, "Oboe"}};
    Doc().currentPart = 5;
    FCParts parts;
    EXPECT_EQ(parts.GetCurrent(), nullptr) << "empty collection";
    ASSERT_EQ(parts.LoadAll(), 3);
    const char* names[] = {"Score", "Flute", "Oboe"};
    const int ids[] = {0, 3, 5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parts.GetItemAt(i)->GetID(), ids[i]);
        EXPECT_EQ(parts.GetItemAt(i)->GetDocumentID(), 1);
        EXPECT_STREQ(parts.GetItemAt(i)->GetName()->GetCString(), names[i]);
    }
    EXPECT_EQ(parts.GetCurrent(), parts.GetItemAt(2));
    ASSERT_EQ(parts.LoadAll(), 3) << "loading again starts afresh";
    FCPart none;  // part 0 of no document
    EXPECT_FALSE(parts.GetItemAt(0)->IsIdentical(&none));
    EXPECT_EQ(none.GetID(), 0);
    // A name is read no further than 255 bytes.
    Doc().parts[1].name = std::string(300, 'n');
    EXPECT_EQ(std::string(parts.GetItemAt(1)->GetName()->GetCString()), std::string(255, 'n'));
    Doc().parts[1].name = "Flute";
    // A part the host no longer knows has no name.
    EXPECT_STREQ(parts.GetItemAt(2)->GetName()->GetCString(), "Oboe");
    Doc().parts.pop_back();
    EXPECT_STREQ(parts.GetItemAt(2)->GetName()->GetCString(), "");
    Doc().parts.push_back({5, "Oboe"});

    FCPart same(3, 1), otherDocument(3, 2);
    EXPECT_TRUE(parts.GetItemAt(1)->IsIdentical(&same));
    EXPECT_FALSE(parts.GetItemAt(1)->IsIdentical(&otherDocument));
    FCDocument notAPart(1);
    EXPECT_FALSE(parts.GetItemAt(1)->IsIdentical(&notAPart));

    // Hosts of version 0x10FFFFFF and below are not asked.
    RunningFinaleVersion = 0x10FFFFFFu;
    const int asked = Host().Calls("FX_GetPartName");
    EXPECT_STREQ(parts.GetItemAt(1)->GetName()->GetCString(), "Not available (due to a bug)");
    EXPECT_EQ(Host().Calls("FX_GetPartName"), asked);
}

TEST_F(DocumentsTest, TheScoreAloneIsTheCurrentPart) {
    Doc().parts = {{0, "Score"}};
    Doc().currentPart = 0;
    FCParts parts;
    ASSERT_EQ(parts.LoadAll(), 1);
    EXPECT_EQ(parts.GetCurrent(), parts.GetItemAt(0));
}

TEST_F(DocumentsTest, PartWalkRestoresTheCurrentPart) {
    Doc().parts = {{0, "Score"}, {3, "Flute"}, {5, "Oboe"}};
    Doc().currentPart = 3;
    FCParts parts;
    ASSERT_EQ(parts.LoadAll(), 3);
    // A part of another document is walked but not made current.
    parts.Add(new FCPart(0, 2));
    std::vector<int> current;
    Handler handler([&](__FCBase* object) {
        current.push_back(FX_GetCurrentPartID(kV));
        return static_cast<FCPart*>(object)->GetDocumentID() == 1;
    });
    EXPECT_EQ(parts.ForEachWithScope(&handler), 3);
    EXPECT_EQ(current, (std::vector<int>{0, 3, 5, 3}));
    EXPECT_EQ(Doc().currentPart, 3);
    EXPECT_EQ(parts.ForEachWithScope(nullptr), 0);  // no handler: no part walked

    // Stopped early: the part is restored all the same.
    current.clear();
    Handler stop([&](__FCBase*) {
        current.push_back(FX_GetCurrentPartID(kV));
        return current.size() < 2;
    });
    EXPECT_EQ(parts.ForEachWithScope(&stop), 1);
    EXPECT_EQ(current, (std::vector<int>{0, 3}));
    EXPECT_EQ(Doc().currentPart, 3);
    for (int i = 0; i < parts.GetCount(); ++i) EXPECT_EQ(parts.GetItemAt(i)->GetSavedPart(), -1);

    // When the host cannot tell the current part, the walk changes none (it could not restore it).
    // Calls: the walk's for part 0, the handler's, the walk's for part 3, the handler's, the
    // walk's for part 5 (which fails: part 3 stays current for it).
    Host().FailCall("FX_GetCurrentPartID", 5);
    current.clear();
    EXPECT_EQ(parts.ForEachWithScope(&handler), 3);
    EXPECT_EQ(current, (std::vector<int>{0, 3, 3, 3}));
    EXPECT_EQ(Doc().currentPart, 3);
}

TEST_F(DocumentsTest, PartWalkRestoresTheScoreAndLeavesAnotherDocumentsPartAlone) {
    // The score current before the walk is current again after it.
    Doc().parts = {{0, "Score"}, {3, "Flute"}, {5, "Oboe"}};
    Doc().currentPart = 0;
    FCParts parts;
    ASSERT_EQ(parts.LoadAll(), 3);
    Handler all([](__FCBase*) { return true; });
    EXPECT_EQ(parts.ForEachWithScope(&all), 3);
    EXPECT_EQ(Doc().currentPart, 0);

    // A handler that makes another document current: that document's part is not changed.
    host::Document& second = Host().NewDocument();
    second.parts = {{0, "Score"}, {3, "Horn"}, {4, "Tuba"}};
    second.currentPart = 4;
    Doc().currentPart = 3;
    Handler leave([&](__FCBase*) { return FX_SetCurrentEnigmaDocument(second.number, kV) == 0; });
    EXPECT_EQ(parts.ForEachWithScope(&leave), 0);
    EXPECT_EQ(second.currentPart, 4);
}

TEST_F(DocumentsTest, UndoBlocksKeepOrCancelExactlyTheirEdit) {
    Build().Staves({1}).Measures(1);
    host::WriteStaffRecord(Doc(), 1, EDTStaff{});
    FCString name("Transpose");
    struct Case {
        const char* what;
        bool keep;
        bool hostRefuses;
        bool result;
        uint16_t word;  // staff 1's word afterwards
    } cases[] = {
        {"kept", true, false, true, 7},
        {"cancelled", false, false, false, 7},
        {"refused by the host", true, true, false, 7},
    };
    uint16_t next = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t closed = Host().closedEdits.size();
        if (c.hostRefuses) Host().FailCall("FX_StartFinaleEdit", 1);
        bool ran = false;
        UndoHandler handler([&] {
            ran = true;
            EXPECT_TRUE(SetStaffWord(next));
            return c.keep;
        });
        EXPECT_EQ(FCUndoBlock().Execute(&handler, &name), c.result);
        EXPECT_EQ(ran, !c.hostRefuses);
        EXPECT_EQ(StaffWord(Doc()), c.word);
        EXPECT_EQ(FinaleEditDepth, 0);
        EXPECT_TRUE(Host().openEdits.empty());
        EXPECT_EQ(Host().closedEdits.size(), closed + (c.hostRefuses ? 0 : 1));
        if (!c.hostRefuses) {
            EXPECT_EQ(Host().closedEdits.back().name, "Transpose");
            EXPECT_EQ(Host().closedEdits.back().kept, c.keep);
        }
        next = 9;
    }
    EXPECT_FALSE(FCUndoBlock().Execute(nullptr, &name));  // no edit to run
    EXPECT_TRUE(Host().openEdits.empty());
}

TEST_F(DocumentsTest, UndoBlocksInsideADocumentWalkNest) {
    ThreeDocuments(1);
    FCDocuments documents;
    ASSERT_EQ(documents.LoadAll(), 3);
    // Each document gets a kept change and a cancelled one inside its walk's edit.
    Handler handler([&](__FCBase*) {
        UndoHandler keep([] { return SetStaffWord(0x21); });
        UndoHandler drop([] { return !SetStaffWord(0x99); });
        EXPECT_TRUE(FCUndoBlock().Execute(&keep, nullptr));
        EXPECT_FALSE(FCUndoBlock().Execute(&drop, nullptr));
        EXPECT_EQ(FinaleEditDepth, 1);
        return true;
    });
    EXPECT_EQ(documents.ForEachWithScope(&handler, "All"), 3);
    for (int16_t n = 1; n <= 3; ++n) EXPECT_EQ(StaffWord(*Host().Find(n)), 0x21) << n;
    ASSERT_EQ(Host().closedEdits.size(), 9u);
    const auto& e = Host().closedEdits;
    EXPECT_EQ(e[0].name, "Plug-in Edit");
    EXPECT_EQ(e[0].depth, 1);
    EXPECT_FALSE(e[1].kept);
    EXPECT_EQ(e[2].name, "All");
    EXPECT_EQ(e[2].depth, 0);
    EXPECT_EQ(FinaleEditDepth, 0);
}

}  // namespace
