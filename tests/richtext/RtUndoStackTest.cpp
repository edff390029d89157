/*
 * Checks the undo stack through small records and hooks. Records added one by one, or between
 * BeginGroup and EndGroup, form steps. Undo and Redo apply the newest step, while limits,
 * checkpoints, merging, per-source links, snapshots and disabling shape what is kept and which
 * hooks run. TLogRecord adds its own reverse to the stack while it is applied, which is where the
 * redo entries in these tests come from. The last test runs thousands of seeded random operations
 * and compares the kept step count with one counted afresh after each operation.
 */
#include "RtUndo.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A record that writes its name into a log when applied and, like the text
// store's records, records its reverse while the stack applies it.
class TLogRecord : public TRtUndoObject {
public:
    LUMI_CLASSNAME(TLogRecord)
    TLogRecord(std::vector<std::string>* Log, std::string Name, uint8_t K = rtukChange)
        : log(Log), name(std::move(Name))
    {
        Kind = K;
    }
    // Logs the name before recording the reverse, so the log shows the order in which records were
    // applied.
    void Apply() override
    {
        log->push_back(name);
        // Checkpoints, and records applied without a Stack, only log. Undoing() goes in as the
        // first argument; the first test shows that this puts the reverses of undone records on
        // the redo list and the reverses of redone ones back on the undo list.
        if (Stack && Kind != rtukCheckpoint)
            Stack->AddUndoObject(Stack->Undoing(), std::make_unique<TLogRecord>(log, "re-" + name));
        TRtUndoObject::Apply();
    }
    // Points at the fixture's log; the record does not own it.
    std::vector<std::string>* log;
    std::string name;
};

struct RtUndoStack : ::testing::Test {
    TRtUndoStack stack;
    std::vector<std::string> log;
    // Builds a logging record of kind k, bound to this fixture's log.
    std::unique_ptr<TLogRecord> rec(const std::string& n, uint8_t k = rtukChange)
    {
        return std::make_unique<TLogRecord>(&log, n, k);
    }
};

} // namespace

TEST_F(RtUndoStack, UndoAppliesNewestStepAndRedoReappliesIt)
{
    stack.AddUndoObject(false, rec("a"));
    stack.BeginGroup();
    stack.AddUndoObject(false, rec("b1"));
    stack.AddUndoObject(false, rec("b2"));
    stack.EndGroup();
    EXPECT_EQ(stack.CountSteps(), 2);

    // A group is applied newest record first. Undo returns true here because step "a" remains.
    EXPECT_TRUE(stack.Undo());
    EXPECT_EQ(log, (std::vector<std::string>{"b2", "b1"}));
    EXPECT_EQ(stack.RedoCount(), 2); // the reverse records form one redo step
    // Undo still applies "a" but returns false, because that was the last step.
    EXPECT_FALSE(stack.Undo());
    EXPECT_EQ(log.back(), "a");
    EXPECT_FALSE(stack.CanUndo());

    log.clear();
    // The reverse of "a" was recorded after the group's reverses, so it is the newest redo step.
    EXPECT_TRUE(stack.Redo()); // one step: the reverse of "a"
    EXPECT_EQ(log, (std::vector<std::string>{"re-a"}));
    // The reverse of b1 was added after that of b2, so redo applies re-b1 first.
    EXPECT_FALSE(stack.Redo());
    EXPECT_EQ(log, (std::vector<std::string>{"re-a", "re-b1", "re-b2"}));
    EXPECT_EQ(stack.CountSteps(), 2); // redo put back the two steps
}

TEST_F(RtUndoStack, AddingAfterUndoEmptiesRedoList)
{
    stack.AddUndoObject(false, rec("a"));
    stack.Undo();
    ASSERT_TRUE(stack.CanRedo());
    stack.AddUndoObject(false, rec("b"));
    EXPECT_FALSE(stack.CanRedo());
}

TEST_F(RtUndoStack, MaxCountKeepsWholeSteps)
{
    // With a limit of three steps, four single records push out the oldest, so "2" becomes the
    // first record.
    stack.SetMaxCount(3);
    for (const char* n : {"1", "2", "3", "4"})
        stack.AddUndoObject(false, rec(n));
    EXPECT_EQ(stack.CountSteps(), 3);
    EXPECT_EQ(static_cast<TLogRecord*>(stack.UndoItem(0))->name, "2");
    EXPECT_TRUE(stack.CanUndo());

    // A grouped step being recorded never trims its own records, and the
    // oldest step leaves whole.
    stack.BeginGroup();
    for (const char* n : {"g1", "g2", "g3", "g4"})
        stack.AddUndoObject(false, rec(n));
    stack.EndGroup();
    EXPECT_EQ(stack.CountSteps(), 3);
    // The kept steps are "3", "4" and the group: 1 + 1 + 4 = 6 records, since "2" was dropped once
    // the group ended.
    EXPECT_EQ(stack.UndoCount(), 6);
    stack.BeginGroup();
    stack.AddUndoObject(false, rec("h1"));
    stack.AddUndoObject(false, rec("h2"));
    stack.EndGroup();
    EXPECT_EQ(stack.CountSteps(), 3);
    // Adding the h group dropped "3", leaving "4", the g group and the h group.
    EXPECT_EQ(static_cast<TLogRecord*>(stack.UndoItem(0))->name, "4");

    // Lowering the limit frees a grouped step whole: never half of it.
    stack.SetMaxCount(1);
    // Only the h group is left: two records, with h1 first.
    EXPECT_EQ(stack.CountSteps(), 1);
    EXPECT_EQ(stack.UndoCount(), 2);
    EXPECT_EQ(static_cast<TLogRecord*>(stack.UndoItem(0))->name, "h1");
}

TEST_F(RtUndoStack, CheckpointsAreSkippedByUndo)
{
    stack.AddUndoObject(false, rec("a"));
    // The checkpoint is a record, but as CanUndo shows below it is no undoable step of its own.
    stack.AddUndoObject(false, rec("cp", rtukCheckpoint));
    EXPECT_EQ(stack.CheckpointCount(), 1);
    // Undo passes over the checkpoint without applying it and applies "a"; both then leave the
    // undo list.
    stack.Undo();
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_EQ(stack.CheckpointCount(), 0);
    EXPECT_EQ(stack.UndoCount(), 0);

    // On an empty stack, a lone checkpoint leaves nothing to undo.
    stack.AddUndoObject(false, rec("cp2", rtukCheckpoint));
    EXPECT_FALSE(stack.CanUndo());
}

TEST_F(RtUndoStack, HourglassOnlyForStepsOfMoreThanTwenty)
{
    // One step of 20 records and one of 25; the override cursor is seen only for the larger step.
    for (int n : {20, 25}) {
        TRtUndoStack s;
        bool busy = false;
        s.OnApplyUndoAction = [&](TRtUndoStack*, TObject*, TRtUndoObject*&) {
            // Or-ed, so a single call made under the override cursor is enough.
            busy = busy || QGuiApplication::overrideCursor() != nullptr;
        };
        s.BeginGroup();
        for (int i = 0; i < n; ++i)
            s.AddUndoObject(false, std::make_unique<TRtUndoObject>());
        s.EndGroup();
        s.Undo();
        EXPECT_EQ(busy, n == 25) << n;
        // The cursor is restored after Undo in both cases.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(RtUndoStack, AddOrMergeKeepsTheFirstOfEqualRecords)
{
    TObject src;
    auto text = [&](int id, int extra) {
        auto r = std::make_unique<TRtUndoObject>();
        r->Kind = rtukTextChange;
        r->Source = &src;
        r->ID = id;
        r->Extra = extra;
        return r;
    };
    EXPECT_TRUE(stack.AddOrMerge(false, text(1, 0)));
    // Same kind, source, ID and Extra within the current step: the records merge, AddOrMerge
    // returns false and the first record stays.
    EXPECT_FALSE(stack.AddOrMerge(false, text(1, 0)));
    EXPECT_EQ(stack.UndoCount(), 1);
    EXPECT_TRUE(stack.AddOrMerge(false, text(1, 7))); // another second key
    stack.ForceNewStep();
    // After ForceNewStep, an equal record is added as a new record instead of merging, which makes
    // three records.
    EXPECT_TRUE(stack.AddOrMerge(false, text(1, 7)));
    EXPECT_EQ(stack.UndoCount(), 3);
}

TEST_F(RtUndoStack, ValueEventsAndHandledRecords)
{
    TObject src;
    std::vector<std::string> calls;
    stack.OnUndoStringAction = [&](TRtUndoStack*, TObject* s, TRtUndoObject*&, int32_t id, const AnsiString& v) {
        calls.push_back("str " + std::to_string(id) + " " + v + (s == &src ? " src" : ""));
    };
    stack.OnUndoIntegerAction = [&](TRtUndoStack*, TObject*, TRtUndoObject*&, int32_t id, int32_t v) {
        calls.push_back("int " + std::to_string(id) + " " + std::to_string(v));
    };
    stack.OnUndoStreamAction = [&](TRtUndoStack*, TObject*, TRtUndoObject*&, int32_t, TMemoryStream* m) {
        calls.push_back("stream at " + std::to_string(m->Position()));
    };
    stack.OnApplyUndoAction = [&](TRtUndoStack*, TObject*, TRtUndoObject*&) { calls.push_back("action"); };

    auto a = std::make_unique<TRtUndoObject>();
    a->Kind = rtukTextChange;
    a->Source = &src;
    a->ID = 4;
    a->StringValue = "old";
    stack.AddUndoObject(false, std::move(a));
    auto b = std::make_unique<TRtUndoObject>();
    b->Kind = rtukDataChange;
    b->ID = 2;
    b->IntegerValue = -9;
    stack.AddUndoObject(false, std::move(b));
    auto c = std::make_unique<TRtUndoObject>();
    c->Kind = rtukStreamChange;
    // Writing four bytes moves the position to 4, yet the stream event sees 0, so the stream is at
    // its start when the event runs.
    c->GetStream()->WriteU32(1);
    stack.AddUndoObject(false, std::move(c));
    auto d = std::make_unique<TRtUndoObject>();
    d->Kind = rtukTextChange;
    d->OnApply = [&](TRtUndoStack*, TObject*, TRtUndoObject*& self) {
        calls.push_back("own");
        self = nullptr; // handled
    };
    stack.AddUndoObject(false, std::move(d));

    // Each record is its own step, so Undo runs four times and the last call returns false;
    // records apply newest first.
    while (stack.Undo()) {
    }
    // d cleared its own pointer, so neither a value event nor the apply event ran for it. Every
    // other record gets its value event first and then the apply event.
    EXPECT_EQ(calls, (std::vector<std::string>{"own", "stream at 0", "action", "int 2 -9", "action",
                                               "str 4 old src", "action"}));
}

TEST_F(RtUndoStack, LinksAreNotifiedOncePerStep)
{
    TObject src, other;
    std::vector<std::string> calls;
    // Only records whose Source is &src reach this link.
    TRtUndoManagerLink* link = stack.AddManagerLink(&src);
    link->BeforeApply = [&](TRtUndoStack*, TObject*) { calls.push_back("before"); };
    link->AfterApply = [&](TRtUndoStack*, TObject*) { calls.push_back("after"); };
    // Never called, because no record has &other as its Source.
    stack.AddManagerLink(&other)->BeforeApply = [&](TRtUndoStack*, TObject*) { calls.push_back("other"); };
    stack.AfterApply = [&](TRtUndoStack*, TObject* s) { calls.push_back(s == &src ? "event" : "?"); };

    stack.BeginGroup();
    for (int i = 0; i < 3; ++i) {
        auto r = std::make_unique<TRtUndoObject>();
        r->Source = &src;
        stack.AddUndoObject(false, std::move(r));
    }
    stack.EndGroup();
    stack.Undo();
    // Three records in one step give one before call and one after call, followed by the stack's
    // AfterApply with the step's source.
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "after", "event"}));

    stack.RemoveManagerLink(&src);
    calls.clear();
    auto r = std::make_unique<TRtUndoObject>();
    r->Source = &src;
    stack.AddUndoObject(false, std::move(r));
    stack.Undo();
    // With the link removed, no hook runs for this source, the stack-wide AfterApply included.
    EXPECT_TRUE(calls.empty());
}

TEST_F(RtUndoStack, SnapshotsLiveWhileARecordRefersToThem)
{
    TObject src, other;
    auto snap = std::make_shared<TObject>();
    std::weak_ptr<TObject> watch = snap;
    for (TObject* s : {&src, &other}) {
        auto r = std::make_unique<TRtUndoObject>();
        r->Source = s;
        // Both records share one snapshot.
        r->SetSnapshot(snap);
        stack.AddUndoObject(false, std::move(r));
    }
    snap.reset();
    // The stack counts the shared snapshot once and keeps it alive after the test's own pointer is
    // reset.
    EXPECT_EQ(stack.SnapshotCount(), 1);
    // Drops the record of src; the record of other still refers to the snapshot.
    stack.RemoveObjectsOf(&src);
    EXPECT_EQ(stack.UndoCount(), 1);
    EXPECT_FALSE(watch.expired());
    stack.Undo();
    EXPECT_EQ(stack.SnapshotCount(), 0);
    // Applying the last record released it, and with it the snapshot.
    EXPECT_TRUE(watch.expired());
}

TEST_F(RtUndoStack, ClearAndDisabledSources)
{
    TObject src;
    stack.DisabledSources.push_back(&src);
    EXPECT_TRUE(stack.IsDisabledFor(&src));
    EXPECT_FALSE(stack.IsDisabledFor(nullptr));
    // A nonzero DisableCount disables recording for every source, null included.
    stack.DisableCount = 1;
    EXPECT_TRUE(stack.IsDisabledFor(nullptr));
    stack.BeginGroup();
    stack.AddUndoObject(false, rec("a"));
    // Clear also empties DisabledSources, zeroes DisableCount, ends the open group and sets
    // GroupCounter to 1.
    stack.Clear();
    EXPECT_FALSE(stack.IsDisabledFor(&src));
    EXPECT_EQ(stack.GroupCounter(), 1);
    EXPECT_FALSE(stack.Grouping());
    EXPECT_EQ(stack.UndoCount(), 0);
    // A null record is refused.
    EXPECT_FALSE(stack.AddUndoObject(false, nullptr));
}

TEST(RtUndoObject, KindNames)
{
    TRtUndoObject r;
    // Kinds 0 to 7; two pairs of kinds share a name.
    const char* expected[] = {"Change", "Checkpoint", "Change", "Deletion", "Input", "Text Change", "Data Change",
                              "Data Change"};
    for (uint8_t k = 0; k < 8; ++k) {
        r.Kind = k;
        AnsiString name;
        r.GetKindName(name);
        EXPECT_EQ(name, expected[k]);
    }
}

// The step count kept as records come and go equals the steps counted afresh over the records,
// whatever mix of steps, groups, checkpoints, undo, redo, trimming and removal made them.
TEST_F(RtUndoStack, TheKeptStepCountEqualsAFreshCount)
{
    auto fresh = [this] {
        int32_t steps = 0;
        int32_t prev = 0;
        for (int32_t i = 0; i < stack.UndoCount(); ++i) {
            const TRtUndoObject& r = *stack.UndoItem(i);
            // A record starts a step when it is an ungrouped non-checkpoint or when its Group
            // differs from the previous record's. For Groups 0, 0 (checkpoint), 5, 5 this gives 1
            // + 0 + 1 + 0 = 2.
            steps += (r.Kind != rtukCheckpoint && r.Group == 0) || r.Group != prev;
            prev = r.Group;
        }
        return steps;
    };
    TObject a, b;
    uint32_t seed = 7;
    // A linear congruential generator with a fixed seed, so every run replays the same 3000
    // operations; the choice is taken from the high bits.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int op = 0; op < 3000; ++op) {
        // Nine cases, with 7 and 8 falling to default, so plain records are added twice as often
        // as any other operation.
        switch (next(9)) {
        case 0: stack.BeginGroup(); break;
        case 1: stack.EndGroup(); break;
        case 2: stack.Undo(); break;
        case 3: stack.Redo(); break;
        // Limits range from -1 to 10.
        case 4: stack.SetMaxCount(int32_t(next(12)) - 1); break;
        case 5: stack.RemoveObjectsOf(next(2) ? &a : &b); break;
        case 6: stack.AddUndoObject(false, rec("cp", rtukCheckpoint)); break;
        default: {
            auto r = rec("r");
            r->Source = next(2) ? &a : &b;
            stack.AddUndoObject(false, std::move(r));
            break;
        }
        }
        // Stops at the first mismatch and names the operation.
        ASSERT_EQ(stack.CountSteps(), fresh()) << "after operation " << op;
    }
}
