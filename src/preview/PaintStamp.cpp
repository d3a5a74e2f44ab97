/*
 * Paints a small colour code into the page by script and looks for that code in pictures of the
 * view. Each show script answers with the side of one cell in device pixels, and that number is
 * the `cell` which carries(), clearCellSeeThrough(), corner() and erase() need to find the cells
 * again. The scripts and the picture checks reduce a code to the same range and work out the four
 * cell values by the same rule, once in JavaScript and once in cellCode(), so a change to one has
 * to be made in the other.
 */
#include "preview/PaintStamp.h"

#include <cmath>

namespace kinora::preview::paintstamp {

namespace {

constexpr int cellCount = 4;
// The element's id in the page.
constexpr char kMarkId[] = "__pwPaintStamp";

// Code 13 is binary 001101: its low three bits give 5 and its high three give 1, so cells 0 to 3
// hold 5, 1, 2 and 6.
int cellCode(int code, int cell)
{
    const int low = code & 7;
    const int high = (code >> 3) & 7;
    switch (cell) {
    case 0: return low;
    case 1: return high;
    case 2: return 7 - low;
    default: return 7 - high;
    }
}

// A channel's bit, or -1 for a value no code cell has (a blend, or no code at all).
int bitOf(int channel)
{
    if (channel >= 160)
        return 1;
    if (channel <= 96)
        return 0;
    return -1;
}

} // namespace

// The saved-opacity attribute is written only when absent, so a second call cannot store its own
// '0' as the page's value. The side is rounded up in CSS pixels and answered in device pixels: at
// a ratio of 1.5 it is 2 CSS pixels, answered as 3.
static QString markScript(int code, bool overEmptyPage)
{
    // The remainder of a negative number is negative in C++, so the second step lifts it: -1
    // becomes 63.
    code = ((code % codes) + codes) % codes;
    // Inline styles throughout, set afresh each time: the page's own rules cannot size,
    // move or fade it. Attached to the root, beside the body that the page may transform.
    return QStringLiteral(R"JS((function () {
  var code = %1, empty = %4, mark = document.getElementById('%2');
  if (!mark) {
    mark = document.createElement('div');
    mark.id = '%2';
    mark.setAttribute('aria-hidden', 'true');
    for (var i = 0; i <= %3; i++) mark.appendChild(document.createElement('div'));
    document.documentElement.appendChild(mark);
  }
  var body = document.body;
  if (empty && body && !body.hasAttribute('data-pw-stamp-opacity')) {
    body.setAttribute('data-pw-stamp-opacity', body.style.opacity || '');
    body.style.opacity = '0';
  }
  var ratio = window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
  var side = Math.ceil(2 / ratio);
  mark.style.cssText = 'position:fixed;left:0;top:0;margin:0;padding:0;border:0;display:flex;'
    + 'pointer-events:none;z-index:2147483647;opacity:1;transform:none;filter:none;';
  var cells = [code & 7, (code >> 3) & 7, 7 - (code & 7), 7 - ((code >> 3) & 7)];
  for (var k = 0; k < cells.length; k++) {
    var c = cells[k];
    mark.children[k].style.cssText = 'flex:none;margin:0;padding:0;border:0;width:' + side + 'px;height:' + side
      + 'px;background:rgb(' + (c & 4 ? 255 : 0) + ',' + (c & 2 ? 255 : 0) + ',' + (c & 1 ? 255 : 0) + ')';
  }
  mark.children[cells.length].style.cssText = empty
    ? 'flex:none;margin:0;padding:0;border:0;background:transparent;width:' + side + 'px;height:' + side + 'px'
    : 'display:none';
  mark.setAttribute('data-code', String(code));
  return side * ratio;
})())JS")
        .arg(code)
        .arg(QLatin1String(kMarkId))
        .arg(cellCount)
        .arg(QLatin1String(overEmptyPage ? "true" : "false"));
}

QString showScript(int code)
{
    return markScript(code, false);
}

QString showOverEmptyPageScript(int code)
{
    return markScript(code, true);
}

QString restoreScript()
{
    // Removing the attribute lets the next show script save the opacity afresh; without the
    // attribute nothing is touched.
    return QStringLiteral("(function () { var body = document.body;"
                          " if (body && body.hasAttribute('data-pw-stamp-opacity')) {"
                          "   body.style.opacity = body.getAttribute('data-pw-stamp-opacity');"
                          "   body.removeAttribute('data-pw-stamp-opacity'); }"
                          " return true; })()");
}

QString hideScript(int code)
{
    code = ((code % codes) + codes) % codes;
    return QStringLiteral("(function () { var mark = document.getElementById('%2');"
                          " if (mark && mark.getAttribute('data-code') === '%1') mark.style.display = 'none';"
                          " return true; })()")
        .arg(code)
        .arg(QLatin1String(kMarkId));
}

bool carries(const QImage &picture, int code, double cell)
{
    // Written as negations so that a NaN side is refused too.
    if (picture.isNull() || !(cell >= 1.0) || !(cell < 1e4))
        return false;
    code = ((code % codes) + codes) % codes;
    // Sampling the middle keeps clear of blended cell edges: for a side of 2.5 the row is 1 and
    // the columns are 1, 3, 6 and 8.
    const int y = int(std::floor(cell * 0.5));
    for (int k = 0; k < cellCount; ++k) {
        const int x = int(std::floor(cell * (k + 0.5)));
        if (x >= picture.width() || y >= picture.height())
            return false;
        const QRgb pixel = picture.pixel(x, y);
        if (qAlpha(pixel) < 250)
            return false;
        const int r = bitOf(qRed(pixel)), g = bitOf(qGreen(pixel)), b = bitOf(qBlue(pixel));
        // Red is bit 4, green bit 2 and blue bit 1, as in the script's background colours.
        if (r < 0 || g < 0 || b < 0 || (r << 2 | g << 1 | b) != cellCode(code, k))
            return false;
    }
    return true;
}

bool clearCellSeeThrough(const QImage &picture, double cell)
{
    if (picture.isNull() || !(cell >= 1.0) || !(cell < 1e4))
        return false;
    // The middle of the fifth cell: column 9 for a side of 2.
    const int x = int(std::floor(cell * (cellCount + 0.5)));
    const int y = int(std::floor(cell * 0.5));
    return x < picture.width() && y < picture.height() && qAlpha(picture.pixel(x, y)) == 0;
}

QRect corner(double cell)
{
    if (!(cell > 0) || !(cell < 1e4))
        return {};
    // Edges that cut a pixel leave it partly covered: it belongs to the corner too.
    const int width = int(std::ceil(cell * cellCount - 1e-6));
    // The small allowance keeps a rounding error just above a whole number from adding a pixel. A
    // side of 2.5 gives a corner of 10 by 3.
    const int height = int(std::ceil(cell - 1e-6));
    return {0, 0, width, height};
}

void erase(QImage &picture, double cell)
{
    const QRect area = corner(cell).intersected(picture.rect());
    if (area.isEmpty())
        return;
    // The loop writes whole QRgb values into the rows, which needs a 32-bit format; the caller's
    // picture keeps the new format.
    if (picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int from = area.right() + 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        // A view no wider than the code has nothing beside it to take from.
        const QRgb fill = from < picture.width() ? line[from] : qRgba(0, 0, 0, 0);
        for (int x = area.left(); x <= area.right(); ++x)
            line[x] = fill;
    }
}

} // namespace kinora::preview::paintstamp
