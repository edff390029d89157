/*
 * Sends document changes to one shared notifier, and moves stream contents to and from the
 * clipboard. Callers report a change to an element, a page or a whole screen. Each report becomes
 * page-level content notifications passed to OnContentChanged, with the multicaster itself as the
 * first argument, and nothing happens when no handler is set. GetMulticaster hands out the single
 * instance, which is made on first use.
 */
#include "uMulticaster.h"
#include "Consts.h"

#include "Classes.h"
#include "DragDropMime.h"
#include "SysUtils.h"
#include "uFotobuchDocument.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void TMulticaster::FireContentChanged(TObject* Sender, TFBPage* Page, TFBElement* Element)
{
    if (OnContentChanged)
        OnContentChanged(this, Sender, Page, Element);
}

void TMulticaster::ElementChanged(TObject* Sender, TFBElement* Element)
{
    // A null element is still reported, as a change with neither page nor element.
    FireContentChanged(Sender, Element ? Element->Page : nullptr, Element);
}

void TMulticaster::PageContentChanged(TObject* Sender, TFBPage* Page)
{
    FireContentChanged(Sender, Page, nullptr);
}

void TMulticaster::ScreenContentChanged(TObject* Sender, TFBDocument* Document, int ScreenIndex)
{
    if (!Document)
        return;
    // A screen has up to two pages. Each page that exists gets its own notification, the left one
    // first.
    if (TFBPage* left = Document->GetLeftPage(ScreenIndex))
        FireContentChanged(Sender, left, nullptr);
    if (TFBPage* right = Document->GetRightPage(ScreenIndex))
        FireContentChanged(Sender, right, nullptr);
}

void TMulticaster::FireCurrentPageChanged(TObject* Sender, int ScreenIndex)
{
    if (OnCurrentPageChanged)
        OnCurrentPageChanged(this, Sender, ScreenIndex);
}

void TMulticaster::FirePageListChanged(TObject* Sender)
{
    if (OnPageListChanged)
        OnPageListChanged(this, Sender);
}

TMulticaster& GetMulticaster()
{
    static TMulticaster multicaster;
    return multicaster;
}

void CopyStreamToClipboard(TClipFormat Format, TStream& Stream)
{
    Stream.SetPosition(0);
    const int64_t size = Stream.Size();
    // ReadBuffer takes a 32-bit count, so a larger stream is refused as out of memory before any
    // allocation.
    if (size > INT32_MAX)
        throw EOutOfMemory(SOutOfMemory, {});
    QByteArray block(qsizetype(size), '\0');
    Stream.ReadBuffer(block.data(), int32_t(size));
    // The stream is rewound again, so the caller can still read it from the start.
    Stream.SetPosition(0);
    auto* mime = new QMimeData;
    mime->setData(MimeTypeOfFormat(Format), block);
    QGuiApplication::clipboard()->setMimeData(mime);  // the clipboard owns it
}

void CopyStreamFromClipboard(TClipFormat Format, TStream& Stream)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QString type = MimeTypeOfFormat(Format);
    if (!mime || !mime->hasFormat(type))
        throw Exception("CopyStreamFromClipboard: get no global handle from clipboard!");
    const QByteArray block = mime->data(type);
    Stream.WriteBuffer(block.constData(), int32_t(block.size()));
}
