/*
 * Maps each export preset to its stored name, writer format, abilities and output size, and builds
 * the HTML that plays a web export. The mappings keep no state; planExport() combines them into a
 * plan before the run starts. The HTML half comes into play at the end of a web export, when
 * embedSnippet() joins escaped file names and the frame's dimensions with a fixed script. That
 * script relies on the stacked layout the video was written with, so size and gap must be the ones
 * used for the frames.
 */
#include "export/ExportPreset.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace kinora::exporting {

// These strings are stored in settings and sent as the "format" of export events, so changing one
// makes values saved earlier unreadable to exportPresetFromRaw(). The switch has no default label,
// which lets a compiler warn when a new preset is left out.
QString rawValue(ExportPreset preset)
{
    switch (preset) {
    case ExportPreset::proRes4444: return QStringLiteral("proRes4444");
    case ExportPreset::h264: return QStringLiteral("h264");
    case ExportPreset::hevcAlpha: return QStringLiteral("hevcAlpha");
    case ExportPreset::web: return QStringLiteral("web");
    case ExportPreset::h264Social: return QStringLiteral("h264Social");
    }
    return {};
}

// Searches by comparing with rawValue(), so the names are spelled in one place and both directions
// agree. A preset missing from kAllExportPresets would be written but never read back. Empty text
// matches no name and gives nothing.
std::optional<ExportPreset> exportPresetFromRaw(QStringView raw)
{
    for (ExportPreset preset : kAllExportPresets) {
        if (raw == rawValue(preset))
            return preset;
    }
    return std::nullopt;
}

media::VideoFormat videoFormat(ExportPreset preset)
{
    switch (preset) {
    case ExportPreset::proRes4444: return media::VideoFormat::proRes4444;
    case ExportPreset::h264: return media::VideoFormat::h264;
    case ExportPreset::hevcAlpha: return media::VideoFormat::hevcAlpha;
    case ExportPreset::web: return media::VideoFormat::h264Web;
    case ExportPreset::h264Social: return media::VideoFormat::h264Social;
    }
    // Reached only by a value outside the enumeration; every named preset returns above.
    return media::VideoFormat::h264;
}

// Narrower than keepsTransparency(), which also accepts proRes4444. planExport() goes by that one,
// not by this.
bool takesTransparentChoice(ExportPreset preset)
{
    return preset == ExportPreset::hevcAlpha || preset == ExportPreset::web;
}

// Decides both whether planExport() includes audio and whether the finished export's notice speaks
// of music.
bool carriesMusic(ExportPreset preset)
{
    return preset != ExportPreset::web;
}

namespace {

// 2 x round(value x 0.5) with halves away from zero, at least 2.
std::int64_t evenSide(double value)
{
    // Halving, rounding and doubling gives the nearest even number: 607.5 becomes 303.75, then
    // 304, then 608. An odd whole number lies halfway and goes up, so 1081 becomes 1082.
    const double half = std::round(value * 0.5); // std::round takes halves away from zero
    return std::max<std::int64_t>(2, 2 * std::int64_t(half));
}

} // namespace

// Scales by the short side and keeps the proportions but for the rounding of the long side. For
// the web preset 3840 x 2160 becomes 1920 x 1080; for the social preset 1170 x 2532 becomes 720 x
// 1558, from 1558.15.
PixelSize outputSize(ExportPreset preset, std::int64_t width, std::int64_t height)
{
    double cap = 0;
    if (preset == ExportPreset::web)
        cap = 1080;
    else if (preset == ExportPreset::h264Social)
        cap = 720;
    else
        return {width, height};
    // Sizes within the cap are never enlarged, and they pass through without being made even. The
    // test for positive sides must come first, since the divisions below use the short side as
    // divisor.
    if (width <= 0 || height <= 0 || double(std::min(width, height)) <= cap)
        return {width, height};
    // The short side is above the cap, so the scaled long side is smaller than the original
    // and cannot overflow.
    if (height >= width)
        return {std::int64_t(cap), evenSide(double(height) * cap / double(width))};
    // Landscape: the height takes the cap and the width follows. Square sizes have already
    // returned above with both sides at the cap.
    return {evenSide(double(width) * cap / double(height)), std::int64_t(cap)};
}

// Works in a single pass, so the ampersands it inserts are not escaped a second time, as they
// would be with one replacement after another. Both kinds of quotes are covered, so the result
// fits an attribute value in either.
QString escapeHtml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString escapeUrlSegment(const QString &text)
{
    // The encoded bytes are pure ASCII, so reading them as Latin-1 loses nothing. A space becomes
    // %20 and "é" becomes %C3%A9.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

namespace {

// The page script after its first statement: finds the elements beside it, recombines
// the colour half and the matte half of each video frame into a transparent canvas.
const char *const kScriptBody = R"JS(
  const wrap = document.currentScript.previousElementSibling;
  const canvas = wrap.querySelector("canvas");
  const poster = wrap.querySelector("img");
  const video = wrap.querySelector("video");
  canvas.width = W;
  canvas.height = H;
  const totalH = 2 * H + GAP;
  const gl = canvas.getContext("webgl", { alpha: true, premultipliedAlpha: true });
  let draw;
  if (gl) {
    const shader = (type, source) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, source);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER,
      "attribute vec2 p;varying vec2 v;void main(){v=vec2(p.x,1.0-p.y);gl_Position=vec4(p*2.0-1.0,0.0,1.0);}"));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
      "precision mediump float;varying vec2 v;uniform sampler2D t;" +
      "uniform float ch;uniform float ao;" +
      "void main(){vec3 c=texture2D(t,vec2(v.x,v.y*ch)).rgb;" +
      "float a=texture2D(t,vec2(v.x,ao+v.y*ch)).r;" +
      "gl_FragColor=vec4(c,a);}"));
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
    const p = gl.getAttribLocation(program, "p");
    gl.enableVertexAttribArray(p);
    gl.vertexAttribPointer(p, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.uniform1f(gl.getUniformLocation(program, "ch"), H / totalH);
    gl.uniform1f(gl.getUniformLocation(program, "ao"), (H + GAP) / totalH);
    draw = () => {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, video);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    };
  } else {
    // The 2D canvas wants straight alpha; the colour half is premultiplied.
    const work = document.createElement("canvas");
    work.width = W;
    work.height = totalH;
    const source = work.getContext("2d", { willReadFrequently: true });
    const target = canvas.getContext("2d");
    draw = () => {
      source.drawImage(video, 0, 0);
      const color = source.getImageData(0, 0, W, H);
      const matte = source.getImageData(0, H + GAP, W, H).data;
      const px = color.data;
      for (let i = 0; i < px.length; i += 4) {
        const a = matte[i];
        if (a > 0 && a < 255) {
          const k = 255 / a;
          px[i] = Math.min(255, px[i] * k);
          px[i + 1] = Math.min(255, px[i + 1] * k);
          px[i + 2] = Math.min(255, px[i + 2] * k);
        }
        px[i + 3] = a;
      }
      target.putImageData(color, 0, 0);
    };
  }
  let drawn = false;
  const frame = () => {
    if (video.readyState < 2) return;
    draw();
    if (!drawn) {
      drawn = true;
      poster.style.display = "none";
    }
  };
  const loop = () => {
    frame();
    if (video.requestVideoFrameCallback) video.requestVideoFrameCallback(loop);
    else requestAnimationFrame(loop);
  };
  const played = video.play();
  if (played && played.catch) {
    played.catch(() => {
      const start = () => {
        wrap.removeEventListener("click", start);
        video.play();
      };
      wrap.addEventListener("click", start);
    });
  }
  video.addEventListener("error", () => {
    if (location.protocol !== "file:") return;
    const note = document.createElement("div");
    note.textContent = "To preview this embed, serve the folder over a local web server " +
      "(e.g. run “python3 -m http.server” in it, then open the printed address). " +
      "Browsers can’t load the video from a double-clicked file.";
    note.style.cssText = "position:absolute;inset:0;display:flex;align-items:center;" +
      "justify-content:center;text-align:center;font:13px/1.5 system-ui;color:#666;padding:24px";
    wrap.appendChild(note);
  });
  if ("IntersectionObserver" in window) {
    new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (entry.isIntersecting) {
          const again = video.play();
          if (again && again.catch) again.catch(() => {});
        } else {
          video.pause();
        }
      }
    }).observe(wrap);
  }
  loop();
)JS";

} // namespace

// Builds a comment, a block with canvas, poster and hidden video, and a script right after it. The
// script finds the block as its previous sibling, so nothing may be put between them, and several
// snippets can share a page without ids. The poster lies over the canvas until the first video
// frame is drawn. `width` and `height` are those of one colour frame, not of the stacked video;
// the script works out the full height itself.
QString embedSnippet(const QString &baseName, std::int64_t width, std::int64_t height, std::int64_t gap)
{
    // The name appears as comment text and inside URLs; each place gets its own escape.
    const QString textName = escapeHtml(baseName);
    // Percent-encoding comes first, then the HTML escape: "A & B" becomes "A%20%26%20B" here but
    // "A &amp; B" in textName. As textName has no bare ">", a name containing "-->" cannot end the
    // comment early.
    const QString urlName = escapeHtml(escapeUrlSegment(baseName));
    const QString w = QString::number(width);
    const QString h = QString::number(height);
    const QString g = QString::number(gap);

    QString s;
    s += QStringLiteral("<!-- Plinkwave Kinora transparent video embed — \"") + textName + QStringLiteral("\"\n");
    s += QStringLiteral("     The mp4 is double-height: color on top, its alpha matte below a ") + g
         + QStringLiteral("px\n");
    s += QStringLiteral("     guard strip. This block plays it hidden and recombines the halves into a\n");
    s += QStringLiteral("     transparent canvas. IMPORTANT: serve these files over http(s) from the\n");
    s += QStringLiteral("     SAME origin as the page (or with Access-Control-Allow-Origin headers) —\n");
    s += QStringLiteral("     cross-origin video taints the canvas and nothing renders. Opening this\n");
    s += QStringLiteral("     file directly from disk (file://) may show only the poster. -->\n");
    s += QStringLiteral("<div class=\"pwk-embed\" style=\"position:relative;line-height:0\">\n");
    // The aspect ratio is that of a single frame, so the page reserves the right height before the
    // script has set the canvas size.
    s += QStringLiteral("  <canvas style=\"width:100%;height:auto;aspect-ratio:") + w + QLatin1Char('/') + h
         + QStringLiteral(";display:block\"></canvas>\n");
    s += QStringLiteral("  <img src=\"") + urlName
         + QStringLiteral("-poster.png\" alt=\"\" "
                          "style=\"position:absolute;inset:0;width:100%;height:auto;pointer-events:none\">\n");
    // Browsers generally let a video start by itself only when it is muted. If play() is refused
    // all the same, the script waits for a click on the block.
    s += QStringLiteral("  <video src=\"") + urlName
         + QStringLiteral(".mp4\" crossorigin=\"anonymous\" muted playsinline autoplay loop\n");
    s += QStringLiteral("         preload=\"metadata\" style=\"display:none\"></video>\n");
    s += QStringLiteral("</div>\n");
    // Declares the three constants that kScriptBody reads but does not define, inside a function
    // so that they stay off the page's global scope. With 1920 x 1080 and a gap of 8 the script
    // gets a total height of 2168; it samples colour from the top 1080 rows and the matte from row
    // 1088 on. A gap other than the one in the video would shift the matte against the colour.
    s += QStringLiteral("<script>\n(function () {\n  const W = ") + w + QStringLiteral(", H = ") + h
         + QStringLiteral(", GAP = ") + g + QStringLiteral(";");
    // The script text holds typographic quotes, so it has to be read as UTF-8.
    s += QString::fromUtf8(kScriptBody);
    // Closes and calls the function opened before the constants.
    s += QStringLiteral("})();\n</script>\n");
    return s;
}

} // namespace kinora::exporting
