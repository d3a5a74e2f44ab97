#pragma once

#include <QImage>
#include <QString>

namespace kinora::preview::paintstamp {

// The web view can show an older picture than the page holds: the page has changed, the
// view has not received that frame yet. Before a snapshot the page paints a small code in
// the view's top-left corner; a picture that carries the code shows the page as it stood
// when the code was set, everything the page changed earlier included.
//
// The code is four square cells side by side, each a pure corner of the RGB cube: two
// cells of three bits each, then their complements, so a corner that merely happens to
// look like a code is all but ruled out. Each cell covers at least two device pixels
// each way, so its middle pixel is the cell's own colour at any zoom.

// Codes repeat after this many snapshots.
constexpr int codes = 64;

// Shows `code` (taken modulo `codes`) over everything else in the page, fixed to the view's
// corner; answers the side of one cell in device pixels.
QString showScript(int code);
// The same with the page's own content made invisible and a fifth, clear cell beside the
// code: a picture with the code shows whether the view lets the page's transparency through.
// restoreScript() brings the content back.
QString showOverEmptyPageScript(int code);
QString restoreScript();
// Takes the code away again, unless a later snapshot has set another meanwhile.
QString hideScript(int code);

// Whether `picture` (of the whole view) carries `code` drawn in cells of side `cell`.
bool carries(const QImage &picture, int code, double cell);
// Whether the clear cell of showOverEmptyPageScript() is see-through in `picture`.
bool clearCellSeeThrough(const QImage &picture, double cell);
// The corner the code covered, in device pixels.
QRect corner(double cell);
// Fills the corner the code covered from the pixels right of it, row by row.
void erase(QImage &picture, double cell);

} // namespace kinora::preview::paintstamp
