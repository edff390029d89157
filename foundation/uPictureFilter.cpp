/*
 * Image filters on 32-bit pixels, plus a plain or rotated copy of a picture. One filter applies
 * brightness, contrast, intensity and gamma through a single 256-entry lookup table, one shifts
 * hue, saturation and lightness per row, and one makes a tinted greyscale from a lightness-indexed
 * colour table. Each QImage entry point goes through FilterLocked, which converts the picture to
 * ARGB32, locks its bits, runs the matching Data function and converts back to the original
 * format. The Data functions check the pixel format and their parameters first, then walk the rows
 * through ForEachRow or ForEachPixel, which may split rows over threads and report progress as a
 * percentage.
 */
#include "uPictureFilter.h"

#include "Consts.h"
#include "ParallelRows.h"
#include "SysUtils.h"
#include "uDebug.h"
#include "uHSLUtil.h"
#include "ulocalize.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

const char* const cOnly32Bit = "nur 32bit Bilder werden unterstützt";
const char* const cBrightnessRange = "prozHelligkeit außerhalb von -1..1";
const char* const cContrastRange = "prozKontrast außerhalb von -1..1";
const char* const cIntensityRange = "prozIntensitaet außerhalb von -1..1";
const char* const cGammaRange = "gamma außerhalb von 0,0001..100";
const char* const cAngleNot90 = "CreateCloneCopy: Winkel %d ist kein Vielfaches von 90";

// Runs once while this file's statics are initialised, so each message above is known as a default
// string; Text later fetches its localised form by the same text as key.
[[maybe_unused]] const bool TextsRegistered = [] {
    for (const char* text : {cOnly32Bit, cBrightnessRange, cContrastRange, cIntensityRange, cGammaRange, cAngleNot90})
        RegisterDefaultString(QString::fromUtf8(text));
    return true;
}();

QString Text(const char* Key)
{
    return LocalizedDefaultString(QString::fromUtf8(Key));
}

void Check32Bit(const BitmapData& Data)
{
    if (!Is32BitFormat(Data.PixelFormat))
        throw Exception(Text(cOnly32Bit));
}

uint8_t* ScanLine(BitmapData& Data, int Row)
{
    // The offset is computed in intptr_t so that Row * Stride cannot overflow int on tall, wide
    // pictures.
    return Data.Scan0 + intptr_t(Row) * Data.Stride;
}

// Percentage after a row; a single row is all of the picture.
void ReportRow(const TFilterProgress& Progress, int Row, int Height)
{
    if (Progress)
        Progress(Height > 1 ? MulDiv(100, Row, Height - 1) : 100);
}

// Runs a function on every row (its first pixel and its width), rows spread
// over the cores when the picture is large; progress on the calling thread.
template <typename F>
void ForEachRow(BitmapData& Data, const TFilterProgress& Progress, F&& f)
{
    const int w = int(Data.Width), h = int(Data.Height);
    if (w <= 0)
        return;
    // A band of rows is worth a thread from about 64 K pixels on.
    const int minRows = std::max(1, 65536 / w);
    ParallelRows(
        h, minRows,
        [&](int First, int Last) {
            for (int y = First; y < Last; ++y)
                f(ScanLine(Data, y), w);
        },
        [&](int Done) { ReportRow(Progress, Done - 1, h); });
}

// Runs a per-pixel function over every row.
template <typename F>
void ForEachPixel(BitmapData& Data, const TFilterProgress& Progress, F&& f)
{
    ForEachRow(Data, Progress, [&](uint8_t* p, int w) {
        // Each pixel is 4 bytes; the filters here change bytes 0..2 and leave byte 3 as it is.
        for (int x = 0; x < w; ++x, p += 4)
            f(p);
    });
}

// Locks the whole picture as 32-bit ARGB, runs the data filter, and writes
// the pixels back in the picture's own format.
template <typename F>
GpStatus FilterLocked(QImage& Bitmap, F&& filter)
{
    if (Bitmap.isNull())
        return GpInvalidParameter;
    const QImage::Format original = Bitmap.format();
    // Converting first lets every filter assume 4 bytes per pixel, whatever the source format.
    if (original != QImage::Format_ARGB32)
        Bitmap.convertTo(QImage::Format_ARGB32);
    BitmapData data;
    if (!LockBits(Bitmap, data))
        return GpInvalidParameter;
    try {
        filter(data);
    } catch (...) {
        if (original != QImage::Format_ARGB32)
            Bitmap.convertTo(original);
        throw;
    }
    if (original != QImage::Format_ARGB32)
        Bitmap.convertTo(original);
    return GpOk;
}

}  // namespace

bool CheckRange(double Max, double Min, double Value)
{
    // Inclusive at both ends; note the argument order Max, Min, Value.
    return Min <= Value && Value <= Max;
}

uint8_t ClipByte(int I)
{
    // Example: -5 gives 0, 300 gives 255, 128 stays 128.
    return I < 0 ? 0 : I > 255 ? 255 : uint8_t(I);
}

bool Is32BitFormat(int32_t PixelFormat)
{
    return PixelFormat == PixelFormat32bppARGB || PixelFormat == PixelFormat32bppPARGB
        || PixelFormat == PixelFormat32bppRGB;
}

void ApplyLookupTable(BitmapData& Data, const int* TableB, const int* TableG, const int* TableR,
                      const TFilterProgress& Progress)
{
    // Each table needs 256 entries, indexed by the byte's value; entries are cut to their low
    // byte, so callers clip them to 0..255 first.
    ForEachPixel(Data, Progress, [=](uint8_t* p) {
        p[0] = uint8_t(TableB[p[0]]);
        p[1] = uint8_t(TableG[p[1]]);
        p[2] = uint8_t(TableR[p[2]]);
    });
}

void HKIGFilterData(BitmapData& Data, const TFilterProgress& Progress, float Brightness,
                    float Contrast, float Intensity, float Gamma)
{
    Check32Bit(Data);
    if (!CheckRange(1, -1, Brightness))
        throw Exception(Text(cBrightnessRange));
    if (!CheckRange(1, -1, Contrast))
        throw Exception(Text(cContrastRange));
    if (!CheckRange(1, -1, Intensity))
        throw Exception(Text(cIntensityRange));
    if (!CheckRange(100, 0.0001, Gamma))
        throw Exception(Text(cGammaRange));

    // Contrast scale k: -1 gives 1/128, 0 gives 1 and 1 gives 128, so negative values flatten
    // values towards 128 and positive ones stretch them away from it.
    const double k = Contrast < 0 ? (127.0 * Contrast + 128) / 128 : 128 / (128 - 127.0 * Contrast);
    const int64_t brightness = Round(double(Brightness) * 255);
    // Each entry goes through gamma, brightness, contrast around 128 and intensity in that order.
    // Example with Gamma 1, Brightness 0.2 (+51), Contrast 0.5 (k = 128 / 64.5) and Intensity 0:
    // input 100 stays 100, becomes 151, then (151 - 128) * 1.984 + 128 = 173.6, rounded to 174.
    int table[256];
    for (int i = 0; i < 256; ++i) {
        int64_t t = Round(255 * std::pow(i / 255.0, 1.0 / Gamma));
        t = t + brightness;
        t = Round((double(t) - 128) * k + 128);
        t = Round(double(t) * (1 + double(Intensity)));
        table[i] = ClipByte(int(t));
    }
    // One table serves all three channels, so blue, green and red change alike.
    ApplyLookupTable(Data, table, table, table, Progress);
}

void HSLFilterData(BitmapData& Data, const TFilterProgress& Progress, float dH, float dS, float dL)
{
    Check32Bit(Data);
    // The shifter is built once and shared by every row call, which may run on several threads.
    const THSLShifter shift(dH, dS, dL);
    ForEachRow(Data, Progress, [&](uint8_t* p, int w) { shift.ApplyRow(p, w); });
}

void SWColFilterData(BitmapData& Data, const TFilterProgress& Progress, float Hue,
                     float Saturation)
{
    Check32Bit(Data);
    uint8_t tb[256], tg[256], tr[256];
    // Index i stands for lightness i/255 at the given hue and saturation, so grey 0 maps to
    // lightness 0 and grey 255 to lightness 1.
    for (int i = 0; i < 256; ++i) {
        const TColor c = HSLToRGB(Hue, Saturation, i / 255.0);
        tb[i] = GetBValue(c);
        tg[i] = GetGValue(c);
        tr[i] = GetRValue(c);
    }
    ForEachPixel(Data, Progress, [&](uint8_t* p) {
        // The grey level is the plain mean of blue, green and red, 0..255, so it indexes the
        // tables directly.
        const int grey = (p[0] + p[1] + p[2]) / 3;
        p[0] = tb[grey];
        p[1] = tg[grey];
        p[2] = tr[grey];
    });
}

GpStatus HKIGFilter(QImage& Bitmap, const TFilterProgress& Progress, float Brightness,
                    float Contrast, float Intensity, float Gamma)
{
    // A null picture or failed lock gives GpInvalidParameter; a parameter out of range throws from
    // the Data function instead of giving a status.
    return FilterLocked(Bitmap, [&](BitmapData& d) {
        HKIGFilterData(d, Progress, Brightness, Contrast, Intensity, Gamma);
    });
}

GpStatus HSLFilter(QImage& Bitmap, const TFilterProgress& Progress, float dH, float dS, float dL)
{
    return FilterLocked(Bitmap, [&](BitmapData& d) { HSLFilterData(d, Progress, dH, dS, dL); });
}

GpStatus SWColFilter(QImage& Bitmap, const TFilterProgress& Progress, float Hue, float Saturation)
{
    return FilterLocked(Bitmap, [&](BitmapData& d) { SWColFilterData(d, Progress, Hue, Saturation); });
}

std::unique_ptr<QImage> CreateCloneCopy(const QImage* Picture, int Angle)
{
    if (!Picture)
        return nullptr;
    // Angle is brought into 0..359: -90 becomes 270 and 450 becomes 90; 45 or any other
    // non-multiple of 90 then throws.
    Angle %= 360;
    if (Angle < 0)
        Angle += 360;
    if (Angle % 90 != 0)
        throw EInvalidArgument(FillPlaceholders(Text(cAngleNot90), {QString::number(Angle)}));
    std::unique_ptr<QImage> copy;
    // Angle 0 gives a plain deep copy; 90, 180 and 270 go through a rotation transform.
    if (Angle == 0)
        copy = std::make_unique<QImage>(Picture->copy());
    else
        copy = std::make_unique<QImage>(Picture->transformed(QTransform().rotate(Angle)));
    Debug().LogFmt("Create CloneCopy Ende - Winkel: %d", {Angle});
    return copy;
}
