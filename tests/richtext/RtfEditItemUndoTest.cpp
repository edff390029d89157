// Undo and redo after a header or footer item was edited in its place: each step changes the item
// edited in place again, never the body in the item's place, and a save reloads as itself.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include "RtCommands.h"
#include "RtHeaderFooter.h"

namespace {

class RtfEditItemUndo : public RtControlTest {
protected:
    void SetUp() override
    {
        RtControlTest::SetUp();
        UseUndoAndSaveRtf();
        Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24{\\header\\pard HHHH\\par}"
                     "{\\footer\\pard FFFF\\par}body one\\par body two\\par}");
        Rtf->SetLayoutMode(rtlayLayout);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (TRtSpecialTextProperty* item = E()->EditedSpecialText)
            item->SetEditing(false);
        RtControlTest::TearDown();
    }
    TRtSpecialTextProperty* Item(TRtPagePropertyKind Kind) const { return E()->FindHeaderFooter(rtraOnAllPages, Kind); }
    // The item's text, with the font size of its first character.
    std::string ItemText(TRtPagePropertyKind Kind) const
    {
        std::string out;
        TParagraph* first = Item(Kind) ? Item(Kind)->Paragraphs() : nullptr;
        for (TParagraph* p = first; p; p = p->Next)
            for (TLine* l = p->Lines; l; l = l->Next)
                out += LineUtf8(*E(), l);
        if (first && first->Lines && first->Lines->Attrs && first->Lines->Length > 0)
            out += " " + std::to_string(first->Lines->Attrs[0].Size);
        return out;
    }
    std::string Saved()
    {
        TMemoryStream stream;
        Rtf->SaveToStream(&stream);
        return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
    }
};

// Enter an item, select its text and change its size, leave it; undo and redo then edit the item in
// place again and change it there, the body's text stays the same, and so does the save.
TEST_F(RtfEditItemUndo, UndoAfterLeavingAnItemChangesTheItemAndKeepsTheBody)
{
    const std::string body = Text();
    for (const TRtPagePropertyKind kind : {rtIsHeader, rtIsFooter}) {
        const std::string name = kind == rtIsHeader ? "HHHH" : "FFFF";
        SCOPED_TRACE(name);
        ASSERT_NE(Item(kind), nullptr);
        Item(kind)->SetEditing(true);
        E()->UpdateLayout();
        Key(Qt::Key_A, Qt::ControlModifier);
        Rtf->ExecuteValue(rtgValue, rtcValueFontSize, 40, AnsiString());
        Item(kind)->SetEditing(false);
        E()->UpdateLayout();
        ASSERT_EQ(ItemText(kind), name + " 40");
        const std::string changed = Saved();
        const struct {
            bool Redo;
            int32_t Size;
        } steps[] = {{false, 12}, {true, 40}, {false, 12}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.Redo ? "redo" : "undo");
            if (step.Redo)
                Rtf->Redo();
            else
                Rtf->Undo();
            QApplication::processEvents();
            // The step's item is edited in place again, never through its layer.
            EXPECT_EQ(E()->EditedSpecialText, Item(kind));
            EXPECT_EQ(E()->Layer, 0);
            EXPECT_EQ(ItemText(kind), name + " " + std::to_string(step.Size));
            Item(kind)->SetEditing(false);
            E()->UpdateLayout();
            EXPECT_EQ(Text(), body);
            EXPECT_EQ(ItemText(kind), name + " " + std::to_string(step.Size));
        }
        Rtf->Redo();
        Item(kind)->SetEditing(false);
        E()->UpdateLayout();
        EXPECT_EQ(Saved(), changed);
        // The save reloads with the body and the changed item.
        TRtRichText reloaded;
        reloaded.RtfText()->TextSaveFormat = "RTF";
        reloaded.SetText(changed);
        TMemoryStream again;
        reloaded.SaveToStream(&again);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.Memory()), size_t(again.Size())), changed);
        EXPECT_EQ(reloaded.RtfText()->FindHeaderFooter(rtraOnAllPages, kind)->Paragraphs()->Lines->Attrs[0].Size, 40);
        Rtf->Undo();
        Item(kind)->SetEditing(false);
        E()->UpdateLayout();
    }
}

} // namespace
