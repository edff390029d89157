// A table's column border dragged by the mouse, alone in its row (Ctrl) or in every row, wider and
// narrower, in tables LibreOffice wrote (merged cells too) and in the component's own, in the normal
// and the page-layout view on pages a table crosses: after the drag, its undo and its redo the
// window, every line's top and the caret are what a fresh layout and repaint make.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include <QFile>

#include <vector>

namespace {

class RtfEditCellBorder : public RtSteadyControlTest<520, 400> {
protected:
    static QByteArray Fixture(const char* Name)
    {
        QFile f(QStringLiteral(LUMI_TEST_DATA "/rtf/") + QLatin1String(Name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Loads Rtf in View; the page-layout view gets pages of 3 inches so that the tables cross them.
    void Load(const QByteArray& Rtf_, TRtLayoutMode View)
    {
        Rtf->SetText(AnsiString(Rtf_.constData(), size_t(Rtf_.size())));
        if (View != rtlayNormal) {
            TTextHeader* h = E()->Header();
            h->BeginUpdate();
            h->SetPageWidth(6480);
            h->SetPageHeight(4320);
            h->SetTopMargin(720);
            h->SetBottomMargin(720);
            h->EndUpdate();
        }
        Rtf->SetLayoutMode(View);
        E()->UpdateLayout();
        Rtf->RefreshView();
        RtWindowPixels(*Rtf);
    }
    // The first cells followed by another cell in their row, at most Count.
    std::vector<int32_t> BorderCells(size_t Count) const
    {
        std::vector<int32_t> cells;
        int32_t index = 0;
        for (TParagraph* p = E()->FirstPar; p && cells.size() < Count; p = p->Next, ++index)
            if ((p->Flags & parfTableCell) && (p->Flags & parfNotLastCell) && p->Next && p->Next->Cell && p->Cell)
                cells.push_back(index);
        return cells;
    }
    void Mouse(QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers)
    {
        const Qt::MouseButton button = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(Type, QPointF(At), Rtf->viewport()->mapToGlobal(QPointF(At)), button, Buttons, Modifiers);
        QApplication::sendEvent(Rtf->viewport(), &event);
    }
    // Drags the right border of the cell that is paragraph Index by Dx window pixels; false when
    // the mouse found no border there.
    bool DragBorder(int32_t Index, int Dx, Qt::KeyboardModifiers Modifiers)
    {
        TParagraph* cell = E()->GetParByIndex(Index);
        E()->SetCursorCharPos(E()->CharPosOf(cell, cell->Lines, 0));
        E()->ShowCursor();
        Rtf->RefreshView();
        QApplication::processEvents();
        int32_t left = 0, width = 0;
        E()->GetCellPosition(cell, left, width);
        const QPoint at(E()->DocToScreen(left + width + E()->LeftX),
                        E()->DocToScreen(cell->Lines->Top - E()->TopY + cell->Lines->Height / 2));
        Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoModifier);
        if (Rtf->viewport()->cursor().shape() != Qt::SplitHCursor)
            return false;
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Modifiers);
        for (int step = 1; step <= 4; ++step)
            Mouse(QEvent::MouseMove, at + QPoint(Dx * step / 4, 0), Qt::LeftButton, Modifiers);
        Mouse(QEvent::MouseButtonRelease, at + QPoint(Dx, 0), Qt::NoButton, Modifiers);
        return true;
    }
};

} // namespace

TEST_F(RtfEditCellBorder, DragsUndoAndRedoLeaveWhatAFreshLayoutMakes)
{
    const QByteArray own = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 before\\par"
                           "\\trowd\\cellx1400\\cellx2800\\cellx4200 one two three four\\cell five six\\cell"
                           " seven eight nine ten eleven\\cell\\row"
                           "\\trowd\\cellx1400\\cellx2800\\cellx4200 a\\cell b c d e f g h i\\cell j\\cell\\row"
                           "after\\par}";
    struct TTable {
        const char* Name;
        QByteArray Rtf;
    };
    const TTable tables[] = {
        {"own table", own},
        {"LibreOffice table", Fixture("lo-table.rtf")},
        {"LibreOffice merged cells", Fixture("lo-merged.rtf")},
        {"LibreOffice nested table", Fixture("lo-nested.rtf")},
    };
    std::vector<std::string> failed;
    int dragged = 0;
    for (const TTable& table : tables) {
        ASSERT_FALSE(table.Rtf.isEmpty()) << table.Name;
        for (TRtLayoutMode view : {rtlayNormal, rtlayLayout})
            for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers()})
                for (int dx : {40, -25}) {
                    Load(table.Rtf, view);
                    const std::string before = TRtCommandRun::Save(*Rtf);
                    for (int32_t index : BorderCells(2)) {
                        const std::string where = std::string(table.Name) +
                                                  (view == rtlayNormal ? ", normal view" : ", page-layout view") +
                                                  (modifiers ? ", Ctrl" : "") + ", by " + std::to_string(dx) +
                                                  ", cell " + std::to_string(index);
                        if (std::string d = RtViewDifferences(*Rtf); !d.empty()) {
                            failed.push_back(where + ", before the drag:" + d);
                            continue;
                        }
                        if (!DragBorder(index, dx, modifiers))
                            continue;
                        ++dragged;
                        for (const char* step : {"drag", "undo", "redo", "undo"}) {
                            if (std::string(step) == "undo")
                                Key(Qt::Key_Z, Qt::ControlModifier);
                            else if (std::string(step) == "redo")
                                Key(Qt::Key_Y, Qt::ControlModifier);
                            if (std::string d = RtViewDifferences(*Rtf); !d.empty())
                                failed.push_back(where + ", " + step + ":" + d);
                        }
                        if (TRtCommandRun::Save(*Rtf) != before)
                            failed.push_back(where + ": the undo does not give the table back");
                    }
                }
    }
    EXPECT_GE(dragged, 40);
    std::string all;
    for (const std::string& f : failed)
        all += "\n  " + f;
    EXPECT_TRUE(failed.empty()) << failed.size() << " differ:" << all;
}
