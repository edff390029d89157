// The frame over a selected picture, dragged at its handles by the mouse through the window as a user
// drags it: a corner resizes the picture as the mouse goes, with the picture's own width-to-height
// ratio, an edge handle one side; afterwards the window is what a fresh layout and repaint make.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"
#include "RtFrameObject.h"
#include "RtObjectEnv.h"

#include <QWindow>

namespace {

class RtfEditObjectFrame : public RtSteadyControlTest<520, 400> {
protected:
    void SetUp() override
    {
        RtSteadyControlTest::SetUp();
        Rtf->SetText(FourLines);
    }
    // The picture goes at the start of the last paragraph, position 14.
    static constexpr const char* FourLines =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 one\\par two\\par three\\par four\\par}";
    // A picture of W x H pixels typed at the cursor and selected by a click on it.
    TTextObj* ClickedPicture(int W, int H)
    {
        QImage picture(W, H, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        if (!Rtf->InsertPicture(picture))
            return nullptr;
        QApplication::processEvents();
        TTextObj* entry = E()->ObjRefList()->GetTextObj(E()->ObjRefList()->Count());
        auto* obj = entry ? dynamic_cast<TRtObject*>(entry->Object) : nullptr;
        if (!obj)
            return nullptr;
        E()->CalcObjectScreenRect(obj);
        const TRect r = obj->ObjRect;
        const QPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        QTest::mouseClick(Rtf->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        return Frame()->isVisible() && Frame()->Entry == entry ? entry : nullptr;
    }
    TRtFrameObject* Frame() const { return Rtf->ObjectEnv()->Frame.get(); }
    // A press on the handle, two moves by Delta and the release, sent to the window as the mouse's.
    void DragHandle(int Kind, QPoint Delta)
    {
        QWindow* window = Rtf->window()->windowHandle();
        TRtFrameObjectIcon* handle = Frame()->Handles[size_t(Kind)];
        const QPoint from = handle->mapToGlobal(handle->rect().center());
        auto at = [&](QPoint Global) { return window->mapFromGlobal(Global); };
        QTest::mousePress(window, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(window, at(from + Delta / 2));
        QTest::mouseMove(window, at(from + Delta));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(from + Delta));
        QApplication::processEvents();
    }
    static int32_t Twips(int32_t Pixels) { return MulDiv(Pixels, 1440, 96); }
};

} // namespace

TEST_F(RtfEditObjectFrame, CornersResizeAsTheMouseGoesWithThePicturesRatio)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    // The outward direction of each corner: top left, top right, bottom right, bottom left.
    const std::pair<int, QPoint> corners[] = {{0, {-1, -1}}, {2, {1, -1}}, {4, {1, 1}}, {6, {-1, 1}}};
    struct TCase {
        QSize Picture;
        int By;          // pixels along each axis, outwards when positive
        int Height;      // the picture's height afterwards, pixels
    };
    // Inwards the frame stops at 16 pixels, 8 of them the picture's.
    const TCase cases[] = {{{120, 90}, 35, 125}, {{120, 90}, -35, 55}, {{120, 90}, 30, 120},
                           {{12, 9}, 35, 44},    {{12, 9}, -35, 8},    {{12, 9}, -40, 8}};
    for (const TCase& c : cases)
        for (const auto& [kind, outwards] : corners) {
            const std::string what = std::to_string(c.Picture.width()) + "x" + std::to_string(c.Picture.height()) +
                                     ", corner " + std::to_string(kind) + " by " + std::to_string(c.By);
            Rtf->SetText(FourLines);
            E()->SetCursorCharPos(14);
            TTextObj* entry = ClickedPicture(c.Picture.width(), c.Picture.height());
            ASSERT_NE(entry, nullptr) << what;
            auto* picture = dynamic_cast<TRtObject*>(entry->Object);
            ASSERT_NE(picture, nullptr) << what;
            ASSERT_EQ(picture->GetHeightTW(), Twips(c.Picture.height())) << what;
            DragHandle(kind, outwards * c.By);
            EXPECT_EQ(picture->GetHeightTW(), Twips(c.Height)) << what;
            EXPECT_EQ(picture->GetWidthTW(), Round32(Twips(c.Height) * double(c.Picture.width()) / c.Picture.height()))
                << what;
            EXPECT_EQ(entry->Height, picture->GetHeightTW()) << what;
            // The frame stands over the picture at its new size.
            const TRect r = picture->ObjRect;
            EXPECT_EQ(Frame()->geometry(), QRect(r.Left - 4, r.Top - 4, r.Right - r.Left + 8, r.Bottom - r.Top + 8))
                << what;
            EXPECT_EQ(run.Check(), "") << what;
        }
}

// A picture typed after the cursor stood beside a horizontal line keeps its own size: the size of
// a character the cursor's attribute was taken from is no size asked for; a corner drag
// then keeps the picture's ratio, and an edge handle changes one side.
TEST_F(RtfEditObjectFrame, EachDragTakesTheRatioOfTheObjectItResizes)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    E()->SetCursorCharPos(14);
    Rtf->ObjectEnv()->InsertObject(std::make_unique<TRtOHorzLine>(), AnsiString());
    // The cursor after the line, in a look other than the line's, takes the line's look.
    E()->SetCursorCharPos(15);
    E()->CurrentAttr.Style.Include(afsBold);
    Rtf->TakeCursorAttr();
    EXPECT_FALSE(E()->CurrentAttr.Style.Has(afsBold));
    E()->SetCursorCharPos(8);
    TTextObj* entry = ClickedPicture(40, 30);
    ASSERT_NE(entry, nullptr);
    auto* picture = dynamic_cast<TRtObject*>(entry->Object);
    EXPECT_EQ(picture->GetWidthTW(), Twips(40));
    EXPECT_EQ(picture->GetHeightTW(), Twips(30));
    DragHandle(4, {-30, 0});
    EXPECT_EQ(picture->GetHeightTW(), Twips(16 - 8));
    EXPECT_EQ(picture->GetWidthTW(), Round32(Twips(8) * 40.0 / 30));
    // The right edge's handle widens the picture alone.
    const int32_t height = picture->GetHeightTW();
    const int frameWidth = Frame()->width();
    DragHandle(3, {24, 7});
    EXPECT_EQ(picture->GetHeightTW(), height);
    EXPECT_EQ(picture->GetWidthTW(), Twips(frameWidth + 24 - 8));
    EXPECT_EQ(run.Check(), "");
}

// A picture that a corner drag makes reach past the window's bottom, in either view: the layout of
// its new size scrolls the view for a moment, and the frame stands over the picture where the view
// shows it afterwards.
TEST_F(RtfEditObjectFrame, AFrameGrownPastTheWindowStandsOverThePicture)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    for (const TRtLayoutMode view : {rtlayNormal, rtlayLayout})
        for (const QPoint by : {QPoint(200, 190), QPoint(600, 600)}) {
            const std::string what = std::string(view == rtlayNormal ? "normal" : "page layout") + " view, by " +
                                     std::to_string(by.x()) + "," + std::to_string(by.y());
            Rtf->SetText(FourLines);
            Rtf->SetLayoutMode(view);
            E()->SetCursorCharPos(14);
            TTextObj* entry = ClickedPicture(60, 200);
            ASSERT_NE(entry, nullptr) << what;
            auto* picture = dynamic_cast<TRtObject*>(entry->Object);
            DragHandle(4, by);
            ASSERT_GT(picture->GetHeightTW(), Twips(200)) << what;
            E()->CalcObjectScreenRect(picture);
            const TRect r = picture->ObjRect;
            ASSERT_GT(r.Bottom, Rtf->viewport()->height()) << what;
            EXPECT_EQ(Frame()->geometry(), QRect(r.Left - 4, r.Top - 4, r.Right - r.Left + 8, r.Bottom - r.Top + 8))
                << what;
            EXPECT_EQ(run.Check(), "") << what;
        }
}
