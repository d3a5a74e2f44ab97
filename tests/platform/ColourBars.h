#pragma once

// Colour bars for checking that pictures keep their colours through the media layer, the
// frame cache, the page and the encoders: the bars themselves, a reading of decoded YUV by
// the BT.601/BT.709 formulas that owes nothing to swscale, and a search for a flat patch of
// a colour in a picture wherever the bars ended up.

#include "platform/MediaTypes.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

namespace kinora::testing {

// Saturated primaries and secondaries just inside full scale, white, grey and a dark tone.
QList<QRgb> colourBarColours();
// Vertical bars of those colours side by side, each a whole number of pixels wide.
QImage colourBars(int width, int height);

// A decoded planar YUV picture turned into RGB by the formulas of the matrix and range it is
// tagged with (nearest chroma sample); an error when it is not planar YUV or carries no
// matrix the formulas know.
struct FormulaPicture
{
    QImage rgb;
    QString error;
};
FormulaPicture rgbByFormula(const AVFrame *frame, AVColorSpace matrix, AVColorRange range);

// Picture `index` (in decoding order, 0 the first) of a movie file read that way, with the
// colour tags its video stream carries.
struct MoviePicture
{
    QImage rgb;
    QString error;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
};
MoviePicture pictureByFormula(const QString &path, int index = 0);

// The best square patch of `size` pixels for a colour: where every pixel is within
// `deviation` of it in each channel, `deviation` being as small as the picture allows.
struct PatchMatch
{
    int deviation = 256;
    QPoint at;         // the patch's top-left corner
    QRgb centre = 0;   // the colour at the patch's centre
};
PatchMatch bestPatch(const QImage &picture, QRgb colour, int size);
QString describeColour(QRgb colour);

} // namespace kinora::testing
