/*
 * Decodes JPEG bytes into a QImage and loads JPEG pictures from the Qt resource prefix ":/JPEG/";
 * each failure is thrown as an Exception. LoadJpegResource reads the resource whole and hands the
 * bytes to DecodeJpeg.
 */
#include "uJpegResource.h"

#include "Consts.h"
#include "SysUtils.h"
#include "uJpegDecode.h"
#include "ulocalize.h"

#include <QFile>

namespace {

const char* const TextNoData = "JPEG: keine Daten";
const char* const TextNotFound = "JPEG-Ressource \"%s\" nicht gefunden";

// Runs at static initialization and registers both message keys as default strings before Text
// looks them up.
[[maybe_unused]] const bool TextsRegistered = [] {
    for (const char* text : {TextNoData, TextNotFound})
        RegisterDefaultString(QString::fromUtf8(text));
    return true;
}();

QString Text(const char* Key)
{
    return LocalizedDefaultString(QString::fromUtf8(Key));
}

} // namespace

QImage DecodeJpeg(const QByteArray& Data)
{
    if (Data.isEmpty())
        throw Exception(Text(TextNoData));
    QImage image;
    std::string message;
    if (!DecodeJpegBytes(reinterpret_cast<const uint8_t*>(Data.constData()), size_t(Data.size()), QSize(),
                         image, message))
        throw Exception(AnsiString("JPEG: ") + message);
    return image;
}

QImage LoadJpegResource(const QString& Name)
{
    QFile file(QStringLiteral(":/JPEG/") + Name);
    // A resource that is missing reports its name through the placeholder of the localized
    // message.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(FillPlaceholders(Text(TextNotFound), {Name}));
    return DecodeJpeg(file.readAll());
}
