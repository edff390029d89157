/*
 * Tests how objects are placed in the text: wrapping graphics as picture objects, inserting them
 * at given sizes, replacing them by name, moving and deleting them, and resizing them through the
 * frame over the selected object. The fixture lays out "ab" and "cd" at 400 units and gives the
 * environment a window. It also registers an image class for ".BMP" in the global
 * RtObjectClassesForExt, which wrapping a bitmap depends on. Sizes are checked in twips at 15
 * twips per pixel. FrameObject adds helpers that select a picture and drag the frame's handles by
 * index.
 */
#include "RtInputTestSupport.h"

#include "RtFrameObject.h"
#include "RtObjectEnv.h"

#include <QBuffer>
#include <QWidget>

namespace {

// A picture object that counts its destruction.
class TCountedImage : public TRtOImageObject {
public:
    // Deaths is owned by the test and must outlive the object.
    explicit TCountedImage(int* Deaths) : deaths_(Deaths) {}
    // Each destruction is counted, so a test can see when the environment frees an object passed
    // to it.
    ~TCountedImage() override { ++*deaths_; }

private:
    int* deaths_;
};

class ObjectEnv : public RtInputTest {
protected:
    void SetUp() override
    {
        RtInputTest::SetUp();
        Layout({"ab", "cd"}, 400);
        Window.resize(400, 300);
        Env = std::make_unique<TRtObjectEnv>(E.get(), &Window);
        // Bitmaps are wrapped only while this class registration is present. Clearing it makes
        // WrapGraphicAsObject throw.
        RtObjectClassesForExt.Add(".BMP=TRtOImageObject");
    }
    // Clears the global registration so that it does not carry into other tests.
    void TearDown() override { RtObjectClassesForExt.Clear(); }

    // Returns a W x H red image encoded as PNG in memory.
    static QByteArray Png(int W, int H)
    {
        QImage img(W, H, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        return bytes;
    }
    // Returns the counting subclass when Deaths is given. The size is set to the natural size in
    // twips, so 40 x 20 pixels become 600 x 300 twips.
    std::unique_ptr<TRtObject> Picture(int W, int H, int* Deaths = nullptr)
    {
        std::unique_ptr<TRtOImageObject> o;
        if (Deaths)
            o = std::make_unique<TCountedImage>(Deaths);
        else
            o = std::make_unique<TRtOImageObject>();
        o->SetPicture(Png(W, H), "PNG");
        o->SetWidthTW(o->GetNaturalWidth());
        o->SetHeightTW(o->GetNaturalHeight());
        return o;
    }
    // Counts the object characters in every line of P whose Tag equals Id; a result above 1 means
    // the object appears more than once.
    int32_t CountObjectChars(TParagraph* P, int32_t Id)
    {
        int32_t n = 0;
        for (TLine* l = P->Lines; l; l = l->Next)
            for (int32_t i = 0; i < l->Length; ++i)
                n += l->Attrs[i].Style.Has(afsIsObject) && int32_t(l->Attrs[i].Tag) == Id;
        return n;
    }
    QWidget Window;   // the edit control's window
    // Env is declared after Window, so it is destroyed first while the window it points at still
    // exists.
    std::unique_ptr<TRtObjectEnv> Env;
};

TEST_F(ObjectEnv, BitmapsBecomePicturesWithTheirSizeInTwips)
{
    TRtGraphic g;
    g.Kind = TRtGraphic::gkBitmap;
    g.Bitmap = QImage(96, 48, QImage::Format_RGB32);
    std::unique_ptr<TRtObject> o = Env->WrapGraphicAsObject(g);
    ASSERT_TRUE(o);
    // 96 x 48 pixels at 15 twips per pixel make 1440 x 720 twips.
    EXPECT_EQ(o->GetWidthTW(), 1440);
    EXPECT_EQ(o->GetHeightTW(), 720);
    g.Bitmap = QImage(96, 0, QImage::Format_RGB32);
    // A bitmap with a height of 0 gets a height of 1440 twips.
    EXPECT_EQ(Env->WrapGraphicAsObject(g)->GetHeightTW(), 1440);

    RtObjectClassesForExt.Clear();
    try {
        // With the class registration cleared, a bitmap can no longer be wrapped.
        Env->WrapGraphicAsObject(g);
        FAIL();
    } catch (const ERtEngineError& e) {
        EXPECT_EQ(e.Message, "Graphic support was not linked. Please include unit RtEmOBJ to project.");
    }
    try {
        // A default graphic is not a bitmap and is refused with a different message.
        Env->WrapGraphicAsObject(TRtGraphic());
        FAIL();
    } catch (const ERtEngineError& e) {
        EXPECT_EQ(e.Message, "Cannot use other objects than of type TRtObject.");
    }
}

TEST_F(ObjectEnv, GivenSizesServeOneInsertionAndFollowTheAspect)
{
    PutCursor(0, 0, 1);
    // The width is given as 2880 and the height as -1, so the height follows the 2:1 picture:
    // 1440.
    TTextObj* ref = Env->InsertObjectSized(Picture(200, 100), "", "", 0, 2880, -1);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Width, 2880);
    EXPECT_EQ(ref->Height, 1440);
    EXPECT_EQ(ParString(Par(0)), "a\x01" "b");
    // The cursor moves past the inserted object, and the current attribute is not left marked as
    // an object.
    EXPECT_EQ(Cursor(), std::make_tuple(0, 0, 2));
    EXPECT_FALSE(E->CurrentAttr.Style.Has(afsIsObject));
    // The next picture keeps its own size, not the last one's.
    TTextObj* second = Env->InsertObject(Picture(48, 24), "");
    ASSERT_NE(second, nullptr);
    // Sizes given once do not carry over, so this picture keeps its natural 48 x 24 pixels, which
    // is 720 x 360 twips.
    EXPECT_EQ(second->Width, 720);
    EXPECT_EQ(second->Height, 360);
    EXPECT_EQ(E->CurrentAttr.Width, 0);
    // Height given, width following.
    TTextObj* third = Env->InsertObjectSized(Picture(200, 100), "", "", 0, -1, 720);
    // The height is given as 720 and the width follows the 2:1 aspect: 1440.
    EXPECT_EQ(third->Width, 1440);
    EXPECT_EQ(third->Height, 720);
}

// In overwrite mode an object goes in, and moves, beside the text and takes no character's place.
TEST_F(ObjectEnv, ObjectsGoInAndMoveBesideTheTextInOverwriteMode)
{
    E->InsertMode = false;
    PutCursor(0, 0, 1);
    TTextObj* first = Env->InsertObject(Picture(20, 10), "");
    ASSERT_NE(first, nullptr);
    TRtGraphic g;
    g.Kind = TRtGraphic::gkBitmap;
    g.Bitmap = QImage(24, 16, QImage::Format_RGB32);
    ASSERT_NE(Env->InsertGraphic(g, "", "", 0), nullptr);
    // Both objects went in before "b" without taking its place, even in overwrite mode.
    EXPECT_EQ(Pars(*E), (std::vector<std::string>{"a\x01\x01" "b", "cd"}));
    PutCursor(1, 0, 1);
    EXPECT_TRUE(Env->MoveObjectToCursor(first));
    // The first object's character moves to the cursor in the second paragraph, while the graphic
    // stays in the first.
    EXPECT_EQ(Pars(*E), (std::vector<std::string>{"a\x01" "b", "c\x01" "d"}));
    EXPECT_FALSE(E->InsertMode);
}

TEST_F(ObjectEnv, PicturesFitThePrintableAreaNeverBelowOneTwip)
{
    TTextHeader* h = E->Header();
    h->BeginUpdate();
    h->SetPageWidth(4000);
    h->SetLeftMargin(1000);
    h->SetRightMargin(1000);
    h->EndUpdate();
    TTextObj* ref = Env->InsertObject(Picture(400, 200), "");
    // The printable width is 4000 - 2 x 1000 = 2000 twips. The natural 6000 x 3000 is scaled down
    // to it, and the aspect is kept.
    EXPECT_EQ(ref->Width, 2000);
    EXPECT_EQ(ref->Height, 1000);
    // Margins beyond the page: the size stays as it is.
    h->BeginUpdate();
    h->SetLeftMargin(3000);
    h->SetRightMargin(3000);
    h->EndUpdate();
    TTextObj* wide = Env->InsertObject(Picture(40, 20), "");
    // With margins wider than the page there is no printable width, and the natural 600 x 300
    // stays.
    EXPECT_EQ(wide->Width, 600);
    EXPECT_EQ(wide->Height, 300);
}

TEST_F(ObjectEnv, SameNameReplacesThePictureAndFreesTheNewObject)
{
    int deaths = 0;
    TTextObj* first = Env->InsertObject(Picture(10, 10), "logo");
    ASSERT_NE(first, nullptr);
    TTextObj* again = Env->InsertObject(Picture(30, 20, &deaths), "LOGO");
    // The names differ only in case, yet the earlier reference is returned and the new object is
    // freed.
    EXPECT_EQ(again, first);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(CountObjectChars(Par(0), E->ObjRefList()->IndexOfObject(first)), 1);
    auto* image = dynamic_cast<TRtOImageObject*>(first->Object);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetPicture(), nullptr);
    // The existing object now shows the new object's 30-pixel picture, and only one character
    // still refers to it.
    EXPECT_EQ(image->GetPicture()->width(), 30);

    // A refused insertion inserts nothing and frees the object.
    Env->BeforeInsert = [] { return false; };
    // When BeforeInsert refuses, nothing is inserted, nullptr is returned, and the passed object
    // is still destroyed.
    EXPECT_EQ(Env->InsertObject(Picture(5, 5, &deaths), "other"), nullptr);
    EXPECT_EQ(deaths, 2);
}

TEST_F(ObjectEnv, RemovingAnObjectRemovesEveryCharacterOfIt)
{
    TTextObj* ref = Env->InsertObject(Picture(10, 10), "");
    const int32_t id = E->ObjRefList()->IndexOfObject(ref);
    // Adds a second character for the same object at position 1 of the second paragraph.
    Env->InsertObjectChar(Par(1), id, 1, false, false);
    ASSERT_EQ(CountObjectChars(Par(0), id), 1);
    ASSERT_EQ(CountObjectChars(Par(1), id), 1);
    EXPECT_EQ(Env->FindObjectChar(id, Par(1)), 1);
    Env->SelectObject(ref);
    EXPECT_EQ(Env->GetSelectedObject(), ref->Object);
    // Deleting the reference removes the object's characters from both paragraphs, clears the
    // selected object and hides the frame.
    Env->DeleteObject(ref);
    EXPECT_EQ(Pars(*E), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(E->SelectedObj, nullptr);
    EXPECT_FALSE(Env->FrameShown);
    EXPECT_EQ(Env->FindObjectChar(id, Par(1)), -1);
}

TEST_F(ObjectEnv, FrameOverTheSelectedObject)
{
    E->EditOptions.Include(rtObjectResizingWidth);
    PutCursor(0, 0, 1);
    TTextObj* ref = Env->InsertObject(Picture(40, 20), "");
    Env->SelectObject(ref);
    ASSERT_TRUE(Env->FrameShown);
    TRtFrameObject* f = Env->Frame.get();
    const TRect r = ref->Object->ObjRect;
    // The frame encloses the object's rectangle with 4 pixels on each side.
    EXPECT_EQ(f->geometry(), QRect(r.Left - 4, r.Top - 4, 40 + 8, 20 + 8));
    EXPECT_EQ(r.Left, E->GetCharX(Par(0), Par(0)->Lines, 1));
    // Only the width handles show with rtObjectResizingWidth.
    EXPECT_FALSE(f->Handles[0]->isVisibleTo(f));
    EXPECT_TRUE(f->Handles[3]->isVisibleTo(f));
    EXPECT_TRUE(f->Handles[7]->isVisibleTo(f));
    EXPECT_FALSE(f->Handles[1]->isVisibleTo(f));
    // Scrolling moves the frame with the text.
    const QPoint before = f->pos();
    E->TopY = 10;
    // With TopY moved down 10 units, the frame moves up 10 pixels together with the text.
    Env->ScrollFrame(10, 0);
    EXPECT_EQ(f->pos(), before - QPoint(0, 10));
    Env->HideFrame();
    EXPECT_FALSE(f->isVisible());
    // Hiding the frame also clears the entry it was showing.
    EXPECT_EQ(f->Entry, nullptr);
}

} // namespace

namespace {

class FrameObject : public ObjectEnv {
protected:
    // Inserts a W x H picture at position 1 of the first paragraph, selects it, and returns the
    // frame. Obj receives the object when given.
    TRtFrameObject* Show(int W, int H, TRtObject** Obj = nullptr)
    {
        PutCursor(0, 0, 1);
        TTextObj* ref = Env->InsertObject(Picture(W, H), "");
        Env->SelectObject(ref);
        if (Obj)
            *Obj = dynamic_cast<TRtObject*>(ref->Object);
        return Env->Frame.get();
    }
    // Presses handle Kind at From and moves it to To without releasing it. The test calls HandleUp
    // when it wants the size stored.
    void Drag(TRtFrameObject* F, int Kind, QPoint From, QPoint To)
    {
        F->HandleDown(F->Handles[size_t(Kind)], From);
        F->HandleMove(F->Handles[size_t(Kind)], To);
    }
};

TEST_F(FrameObject, HandlesResizeByWholeMovesAndKeepTheRatioAtCorners)
{
    TRtObject* obj = nullptr;
    TRtFrameObject* f = Show(40, 20, &obj);
    const QRect start = f->geometry();
    // The right-middle handle: 1 pixel is ignored, 2 widen the frame by 2.
    Drag(f, 3, {100, 100}, {101, 100});
    EXPECT_EQ(f->geometry(), start);
    f->HandleMove(f->Handles[3], {102, 100});
    EXPECT_EQ(f->geometry(), start.adjusted(0, 0, 2, 0));
    f->HandleUp(f->Handles[3]);
    // The stored width is 40 + 2 = 42 pixels in twips, and the height keeps its 20 pixels, which
    // is 300 twips.
    EXPECT_EQ(obj->GetWidthTW(), MulDiv(42, 1440, 96));
    EXPECT_EQ(obj->GetHeightTW(), 300);

    // The bottom-right corner: (+10, +3) moves both by 10, the width then follows the ratio.
    const QRect before = f->geometry();
    const double ratio = double(obj->GetWidthTW()) / obj->GetHeightTW();
    Drag(f, 4, {0, 0}, {10, 3});
    EXPECT_EQ(f->height(), before.height() + 10);
    // The width follows the object's ratio for the object part only, which is the frame without
    // its 8 pixels of border.
    EXPECT_EQ(f->width(), int(Round((f->height() - 8) * ratio)) + 8);
    f->HandleUp(f->Handles[4]);

    // The top-left corner moves the left and top edges.
    const QRect corner = f->geometry();
    // Moving 4 pixels up and left raises the top edge by 4 and grows the height by 4.
    Drag(f, 0, {50, 50}, {46, 46});
    EXPECT_EQ(f->y(), corner.y() - 4);
    EXPECT_EQ(f->height(), corner.height() + 4);
    f->HandleUp(f->Handles[0]);
    EXPECT_TRUE(Env->Moved);
}

TEST_F(FrameObject, SizesHaveTheirMinimums)
{
    TRtObject* obj = nullptr;
    TRtFrameObject* f = Show(40, 20, &obj);
    // Dragging far inwards stops at a 16-pixel frame width, and the next drag does the same for
    // the height.
    Drag(f, 3, {100, 0}, {0, 0});
    EXPECT_EQ(f->width(), 16);
    f->HandleUp(f->Handles[3]);
    Drag(f, 5, {0, 100}, {0, 0});
    EXPECT_EQ(f->height(), 16);
    f->HandleUp(f->Handles[5]);
    // 16 - 2 x 4 pixels: 8 pixels of object, 120 twips; a 5-twip result would be stored as 10.
    EXPECT_EQ(obj->GetHeightTW(), 120);
    EXPECT_EQ(f->height(), 16);
    // 2 pixels at zoom 400 are 8 twips, stored as 10.
    f->HandleSize = 7;
    E->Zooming = 400;
    // 2 pixels at a zoom of 400 come to 8 twips, below the stored minimum, so 10 is stored.
    Drag(f, 5, {0, 0}, {0, -2});
    f->HandleUp(f->Handles[5]);
    E->Zooming = 100;
    EXPECT_EQ(obj->GetHeightTW(), 10);

    // A frame lower than 16 pixels does not grow while the mouse goes inwards.
    TTextObj* low = Env->InsertObject(Picture(40, 5), "");
    Env->SelectObject(low);
    // A 5-pixel picture plus the 8-pixel border makes a frame of 13 pixels.
    ASSERT_EQ(f->height(), 13);
    Drag(f, 5, {0, 100}, {0, 90});
    EXPECT_EQ(f->height(), 13);
    // The same drag going out again follows the mouse.
    f->HandleMove(f->Handles[5], {0, 103});
    // Going from 100 back out to 103 adds the 3 pixels to 13, which makes 16.
    EXPECT_EQ(f->height(), 16);
    f->HandleUp(f->Handles[5]);

    // A horizontal line can be 8 pixels high.
    auto line = std::make_unique<TRtOHorzLine>();
    TTextObj* ref = Env->InsertObject(std::move(line), "");
    Env->SelectObject(ref);
    Drag(f, 5, {0, 100}, {0, 0});
    // A horizontal line's frame may shrink to 8 pixels, below the 16 that applies to pictures.
    EXPECT_EQ(f->height(), 8);
    f->HandleUp(f->Handles[5]);
}

TEST_F(FrameObject, ClicksRightAfterADoubleClickStartNoMove)
{
    E->EditOptions.Include(rtObjectMoving);
    TRtFrameObject* f = Show(40, 20);
    int32_t edits = 0;
    E->OnObjectEdit = [&](TObject*, TTextObj*, bool) { ++edits; };
    f->FrameDoubleClick();
    // The double-click reports one edit of the object.
    EXPECT_EQ(edits, 1);
    f->FrameDown(false, {5, 5}, {5, 5});
    EXPECT_FALSE(f->Moving);
    // Clearing IgnoreClicksUntil lifts the pause after the double-click, so the next press starts
    // a move.
    f->IgnoreClicksUntil = 0;
    f->FrameDown(false, {5, 5}, {5, 5});
    EXPECT_TRUE(f->Moving);
    // Dropped in the second paragraph, the object's character moves there.
    E->SetCursorCharPos(5);
    // Releasing the frame moves the object's character to the cursor, in the second paragraph
    // after "c".
    f->FrameUp(false, {5, 5});
    EXPECT_EQ(Pars(*E), (std::vector<std::string>{"ab", "c\x01" "d"}));
}

} // namespace
